# Precompiled headers: the Qt and standard headers nearly every unit includes, parsed once per
# target instead of once per unit (GLIMORA_PCH, on by default). Targets that link Qt Widgets get
# its common headers too; the others never see a widget header.
option(GLIMORA_PCH "Precompile the common Qt and standard headers" ON)
set(GLIMORA_PCH_BASE <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional>
  <memory> <mutex> <optional> <span> <string> <thread> <vector>
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo> <QImage>
  <QPainter> <QPoint> <QPointer> <QString> <QStringList> <QThread> <QTimer>)
set(GLIMORA_PCH_WIDGETS <QApplication> <QCheckBox> <QComboBox> <QGridLayout> <QHBoxLayout> <QLabel>
  <QLineEdit> <QMenu> <QMessageBox> <QMouseEvent> <QPushButton> <QSpinBox> <QVBoxLayout> <QWidget>)
function(glimora_precompile target widgets)
  if(NOT GLIMORA_PCH)
    return()
  endif()
  if(widgets)
    target_precompile_headers(${target} PRIVATE ${GLIMORA_PCH_BASE} ${GLIMORA_PCH_WIDGETS} ${ARGN})
  else()
    target_precompile_headers(${target} PRIVATE ${GLIMORA_PCH_BASE} ${ARGN})
  endif()
endfunction()

# Folders that hold a target of their own (a module built apart, a test fixture module): the
# subsystem's library and its suite leave them out.
set(GLIMORA_SEPARATE_DIRS "/source/content/audio/" "/tests/content/memmodule/")

# The sources under dir, its sub-folders included, less the separate folders above.
function(glimora_sources dir out)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(_sep IN LISTS GLIMORA_SEPARATE_DIRS)
    list(FILTER _src EXCLUDE REGEX "${_sep}")
  endforeach()
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# dir and every sub-folder of it that holds a header: a subsystem's sub-folders are its rooms,
# and a unit includes a header of its own subsystem or a lower one by its bare name wherever it
# lives.
function(glimora_header_dirs dir out)
  glimora_sources(${dir} _src)
  set(_dirs ${dir})
  foreach(_f IN LISTS _src)
    if(_f MATCHES "\\.h$")
      get_filename_component(_d ${_f} DIRECTORY)
      list(APPEND _dirs ${_d})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _dirs)
  set(${out} ${_dirs} PARENT_SCOPE)
endfunction()

# One static library per subsystem: every .cpp in the folder and its sub-folders belongs to it,
# so adding or moving a unit needs no edit here. Later subsystems call glimora_library with their
# own dependencies.
function(glimora_library name dir)
  glimora_sources(${dir} _src)
  set(_cpp ${_src})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    return()
  endif()
  add_library(${name} STATIC ${_src})
  glimora_header_dirs(${dir} _dirs)
  target_include_directories(${name} PUBLIC ${_dirs})
  target_link_libraries(${name} PUBLIC ${ARGN})
  glimora_links_widgets(${name} _widgets)
  glimora_precompile(${name} ${_widgets})
endfunction()

# Sets out to TRUE when target, or a glimora library it links, links Qt Widgets.
function(glimora_links_widgets target out)
  set(_found FALSE)
  get_target_property(_libs ${target} INTERFACE_LINK_LIBRARIES)
  if(_libs)
    foreach(_lib IN LISTS _libs)
      if(_lib STREQUAL "Qt6::Widgets")
        set(_found TRUE)
      elseif(_lib MATCHES "^glimora_" AND TARGET ${_lib})
        glimora_links_widgets(${_lib} _below)
        if(_below)
          set(_found TRUE)
        endif()
      endif()
      if(_found)
        break()
      endif()
    endforeach()
  endif()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per subsystem from every .cpp in the test folder. Suites of libraries
# without widgets run under a QGuiApplication, so they do not link Qt Widgets either.
function(glimora_test_suite name dir)
  glimora_sources(${dir} _src)
  add_executable(${name} ${_src} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  glimora_header_dirs(${dir} _dirs)
  target_include_directories(${name} PRIVATE ${_dirs} ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(${name} PRIVATE glimora_testsupport ${ARGN} GTest::gtest GTest::gmock)
  set(_widgets FALSE)
  foreach(_lib IN LISTS ARGN)
    if(TARGET ${_lib})
      glimora_links_widgets(${_lib} _w)
      if(_w)
        set(_widgets TRUE)
      endif()
    endif()
  endforeach()
  if(_widgets)
    target_compile_definitions(${name} PRIVATE GLIMORA_TEST_WIDGETS)
  endif()
  glimora_precompile(${name} ${_widgets} <gtest/gtest.h>)
  # Each suite runs in a network namespace of its own where the machine allows one.
  add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/tests/support/own-net $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;GLIMORA_UDP_REDIRECT=127.0.0.1;GLIMORA_DRY_RUN=1"
    TIMEOUT 900)
endfunction()
