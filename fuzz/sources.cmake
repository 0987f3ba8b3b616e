# The toolkit sources behind each fuzz target, shared by the libFuzzer build
# (fuzz/CMakeLists.txt) and the replay tests (tests/fuzz_replay). Set
# QV_ROOT to the source tree before including.
file(GLOB QV_FUZZ_FILEIO CONFIGURE_DEPENDS ${QV_ROOT}/fileio/*.cpp)
set(QV_FUZZ_COMMON ${QV_ROOT}/fuzz/scratch.cpp ${QV_FUZZ_FILEIO} ${QV_ROOT}/platform/errorcode.cpp)

set(QV_FUZZ_FONT_SOURCES
  ${QV_ROOT}/fuzz/font_target.cpp
  ${QV_ROOT}/drawing/paint.cpp ${QV_ROOT}/drawing/trigon.cpp
  ${QV_ROOT}/drawing/bgi_font.cpp ${QV_ROOT}/drawing/bgipaint.cpp
  ${QV_ROOT}/platform/recorder.cpp ${QV_ROOT}/platform/datafile.cpp
  ${QV_ROOT}/platform/palette.cpp)

set(QV_FUZZ_PCX_SOURCES
  ${QV_ROOT}/fuzz/pcx_target.cpp
  ${QV_ROOT}/monopix/pcxstrm.cpp ${QV_ROOT}/monopix/tomono.cpp)

file(GLOB QV_FUZZ_SCRIPT_LIB CONFIGURE_DEPENDS
  ${QV_ROOT}/script/*.cpp ${QV_ROOT}/charts/*.cpp ${QV_ROOT}/gfxscript/*.cpp)
set(QV_FUZZ_SCRIPT_SOURCES
  ${QV_ROOT}/fuzz/script_target.cpp
  ${QV_ROOT}/fuzz/confined_dosio.cpp ${QV_ROOT}/fuzz/real_dosio.cpp
  ${QV_FUZZ_SCRIPT_LIB}
  ${QV_ROOT}/drawing/paint.cpp ${QV_ROOT}/drawing/trigon.cpp
  ${QV_ROOT}/drawing/bgi_font.cpp ${QV_ROOT}/drawing/bgipaint.cpp
  ${QV_ROOT}/platform/recorder.cpp ${QV_ROOT}/platform/palette.cpp
  ${QV_ROOT}/platform/console.cpp ${QV_ROOT}/platform/keys.cpp
  ${QV_ROOT}/platform/datafile.cpp)

# Adds one executable per target: name_prefix + font / pcx / script, each
# built from driver (libFuzzer's own main when empty) plus its sources.
# The headers' "quaverna/" prefix: the main build's link, or one of our own.
if(NOT QV_INCLUDE_DIR)
  set(QV_INCLUDE_DIR "${CMAKE_BINARY_DIR}/include")
  file(MAKE_DIRECTORY "${QV_INCLUDE_DIR}")
  file(CREATE_LINK "${QV_ROOT}" "${QV_INCLUDE_DIR}/quaverna" SYMBOLIC)
endif()

function(qv_fuzz_targets prefix driver)
  foreach(t FONT PCX SCRIPT)
    string(TOLOWER ${t} name)
    add_executable(${prefix}${name} ${driver} ${QV_FUZZ_COMMON} ${QV_FUZZ_${t}_SOURCES})
    target_include_directories(${prefix}${name} PRIVATE ${QV_ROOT} ${QV_INCLUDE_DIR})
    target_compile_definitions(${prefix}${name} PRIVATE
      QV_SOURCE_DATA_DIR="${QV_ROOT}" QV_VERSION="fuzz")
  endforeach()
endfunction()
