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

# One static library per subsystem: every .cpp in the folder belongs to it, so adding a unit
# needs no edit here. Later subsystems call glimora_library with their own dependencies.
function(glimora_library name dir)
  file(GLOB _cpp CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _cpp)
    return()
  endif()
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${dir})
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
  file(GLOB _src CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  add_executable(${name} ${_src} ${CMAKE_SOURCE_DIR}/tests/support/TestMain.cpp)
  target_include_directories(${name} PRIVATE ${dir} ${CMAKE_SOURCE_DIR}/tests/support)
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
