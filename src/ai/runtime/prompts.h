#pragma once

#include <QString>

namespace tarnu::Prompts {

// Classifies the intent (both classifications).
QString classifier();
// Free chat (the direct answer and the chat flow).
QString chat();

} // namespace tarnu::Prompts
