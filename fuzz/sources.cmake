# The toolkit sources behind each fuzz target, shared by the libFuzzer build
# (fuzz/CMakeLists.txt) and the replay tests (tests/fuzz_replay). Set
# QV_ROOT to the source tree before including.
file(GLOB QV_FUZZ_FILEIO CONFIGURE_DEPENDS ${QV_ROOT}/quaverna/fileio/*.cpp)
set(QV_FUZZ_COMMON ${QV_ROOT}/fuzz/scratch.cpp ${QV_FUZZ_FILEIO} ${QV_ROOT}/quaverna/platform/errorcode.cpp)

set(QV_FUZZ_FONT_SOURCES
  ${QV_ROOT}/fuzz/font_target.cpp
  ${QV_ROOT}/quaverna/drawing/paint.cpp ${QV_ROOT}/quaverna/drawing/trigon.cpp
  ${QV_ROOT}/quaverna/drawing/bgi_font.cpp ${QV_ROOT}/quaverna/drawing/bgipaint.cpp
  ${QV_ROOT}/quaverna/platform/recorder.cpp ${QV_ROOT}/quaverna/platform/datafile.cpp
  ${QV_ROOT}/quaverna/platform/palette.cpp)

set(QV_FUZZ_PCX_SOURCES
  ${QV_ROOT}/fuzz/pcx_target.cpp
  ${QV_ROOT}/quaverna/monopix/pcxstrm.cpp ${QV_ROOT}/quaverna/monopix/tomono.cpp)

file(GLOB QV_FUZZ_SCRIPT_LIB CONFIGURE_DEPENDS
  ${QV_ROOT}/quaverna/script/*.cpp ${QV_ROOT}/quaverna/charts/*.cpp ${QV_ROOT}/quaverna/gfxscript/*.cpp)
set(QV_FUZZ_SCRIPT_SOURCES
  ${QV_ROOT}/fuzz/script_target.cpp
  ${QV_ROOT}/fuzz/confined_dosio.cpp ${QV_ROOT}/quaverna/platform/dosio.cpp
  ${QV_FUZZ_SCRIPT_LIB}
  ${QV_ROOT}/quaverna/drawing/paint.cpp ${QV_ROOT}/quaverna/drawing/trigon.cpp
  ${QV_ROOT}/quaverna/drawing/bgi_font.cpp ${QV_ROOT}/quaverna/drawing/bgipaint.cpp
  ${QV_ROOT}/quaverna/platform/recorder.cpp ${QV_ROOT}/quaverna/platform/palette.cpp ${QV_ROOT}/quaverna/platform/screen16.cpp
  ${QV_ROOT}/quaverna/platform/console.cpp ${QV_ROOT}/quaverna/platform/keys.cpp
  ${QV_ROOT}/quaverna/platform/datafile.cpp)

# Adds one executable per target: name_prefix + font / pcx / script, each
# built from driver (libFuzzer's own main when empty) plus its sources.
# The headers' "quaverna/" prefix: the source root is the include root.
if(NOT QV_INCLUDE_DIR)
  set(QV_INCLUDE_DIR "${QV_ROOT}")
endif()

# The sources that hold a planted-fault hook are compiled into each
# executable, so that a planted build (qv_fuzz_planted) shares every other
# object with the plain one.
function(qv_fuzz_targets prefix driver)
  foreach(t FONT PCX SCRIPT)
    string(TOLOWER ${t} name)
    set(hooked)
    set(rest)
    foreach(src ${QV_FUZZ_COMMON} ${QV_FUZZ_${t}_SOURCES})
      file(READ ${src} text)
      string(FIND "${text}" "QV_PLANT_OR(" at)
      if(at GREATER -1)
        list(APPEND hooked ${src})
      else()
        list(APPEND rest ${src})
      endif()
    endforeach()
    add_library(${prefix}${name}_objects OBJECT ${rest})
    add_executable(${prefix}${name} ${driver} ${hooked} $<TARGET_OBJECTS:${prefix}${name}_objects>)
    foreach(target ${prefix}${name}_objects ${prefix}${name})
      target_include_directories(${target} PRIVATE ${QV_ROOT} ${QV_INCLUDE_DIR})
      target_compile_definitions(${target} PRIVATE
        QV_SOURCE_DATA_DIR="${QV_ROOT}" QV_VERSION="fuzz")
    endforeach()
    set_property(TARGET ${prefix}${name} PROPERTY QV_HOOKED_SOURCES ${hooked})
    set_property(TARGET ${prefix}${name} PROPERTY QV_DRIVER ${driver})
  endforeach()
endfunction()

# planted_<name>: the target <prefix><name> with the planted fault
# named fault compiled in; the target's sources must hold its hook.
function(qv_fuzz_planted prefix name fault)
  get_property(hooked TARGET ${prefix}${name} PROPERTY QV_HOOKED_SOURCES)
  get_property(driver TARGET ${prefix}${name} PROPERTY QV_DRIVER)
  set(found NO)
  foreach(src ${hooked})
    file(READ ${src} text)
    string(FIND "${text}" "QV_PLANT_OR(${fault}," at)
    if(at GREATER -1)
      set(found YES)
    endif()
  endforeach()
  if(NOT found)
    message(FATAL_ERROR "the planted fault ${fault} has no hook in the sources of ${prefix}${name}")
  endif()
  add_executable(planted_${name} ${driver} ${hooked} $<TARGET_OBJECTS:${prefix}${name}_objects>)
  target_include_directories(planted_${name} PRIVATE ${QV_ROOT} ${QV_INCLUDE_DIR})
  target_compile_definitions(planted_${name} PRIVATE
    QV_SOURCE_DATA_DIR="${QV_ROOT}" QV_VERSION="fuzz" QV_PLANTED_FAULT=${fault})
endfunction()
