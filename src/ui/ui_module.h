#pragma once

class QQmlEngine;

namespace tarnu {

// Makes `import Tarnu.Ui` work in an engine: keeps the module's type registration
// linked in (the module lives in a static library) and lets the engine find its qmldir
// under qrc:/Tarnu/Ui/.
void initUiModule(QQmlEngine &engine);

} // namespace tarnu
