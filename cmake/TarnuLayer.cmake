# tarnu_add_layer(<target> DEPS <libs...>): a static library of every source below the
# calling folder (an interface library while the folder has none yet).
function(tarnu_add_layer target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources INCLUDE REGEX "\\.(cpp|h)$")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Precompiled headers: the Qt and standard headers most sources of a layer include,
# parsed once per target instead of once per source. Each list only names headers
# the layer (and everything above it) can reach.
set(TARNU_PCH_BASE
  <QString> <QStringList> <QList> <QHash> <QSet> <QVariant> <QVariantList> <QVariantMap>
  <QMetaType> <QObject> <QDebug> <QDate> <QDateTime>
  <algorithm> <cmath> <functional> <limits> <memory> <optional> <stdexcept> <utility>)
set(TARNU_PCH_ASYNC ${TARNU_PCH_BASE} <QPointer> <QTimer> <QCoreApplication> <QCoroTask>)
# The compiled QML of a module (qmlcachegen's C++) mostly parses qqmlprivate.h and friends.
set(TARNU_PCH_QML ${TARNU_PCH_ASYNC}
  <QtQml/qqmlregistration.h> <QQmlEngine> <QJSEngine> <QColor> <QAbstractListModel>
  <QtQml/qqmlprivate.h> <QQmlComponent> <QQmlContext> <QJSValue> <QtQml/qjsprimitivevalue.h> <QUrl>)
set(TARNU_PCH_TEST <QTest> <QSignalSpy> <QTemporaryDir> <QDir> <QFile>)

# A precompiled header that does not fit a source (other macros or flags) would be
# skipped silently, and the time saved with it: say so instead.
add_compile_options(-Winvalid-pch)

# tarnu_precompile(<target> <list>): <list> is one of the TARNU_PCH_* lists above.
function(tarnu_precompile target)
  target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()
