# The fuzz targets, shared by the libFuzzer build (fuzz/CMakeLists.txt) and
# the replay tests (tests/fuzz_replay): each is a file of this folder over
# the toolkit's libraries, linked as every program links them.
set(QV_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)

# target, the library it feeds, its own files beside the target file
set(QV_FUZZ_FONT_LIBRARY drawing)
set(QV_FUZZ_FONT_SOURCES ${QV_FUZZ_DIR}/font_target.cpp)
set(QV_FUZZ_PCX_LIBRARY monopix_core)
set(QV_FUZZ_PCX_SOURCES ${QV_FUZZ_DIR}/pcx_target.cpp)
# The script target's file handles are confined to its scratch folder
# through the handles' own name check (confined_dosio.cpp).
set(QV_FUZZ_SCRIPT_LIBRARY gfxscript)
set(QV_FUZZ_SCRIPT_SOURCES ${QV_FUZZ_DIR}/script_target.cpp ${QV_FUZZ_DIR}/confined_dosio.cpp)

# The planted faults (QV_PLANT_OR): target, fault, and the source that
# holds the fault's hook. A planted build compiles that source once more
# with the fault and links it in front of the library, whose own object of
# it is then never taken from the archive; every other object is shared.
set(QV_FUZZ_PLANTED_FAULTS
  "font font_stroke quaverna/drawing/bgi_font.cpp"
  "pcx pcx_run quaverna/monopix/pcxstrm.cpp"
  "script script_stack quaverna/script/s_subs.cpp")

# qv_fuzz_planted_source(fault var): the source holding the hook of fault.
function(qv_fuzz_planted_source fault var)
  foreach(row ${QV_FUZZ_PLANTED_FAULTS})
    separate_arguments(row)
    list(GET row 1 name)
    if(name STREQUAL fault)
      list(GET row 2 src)
      set(${var} ${src} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no planted fault ${fault} in QV_FUZZ_PLANTED_FAULTS")
endfunction()

# The scratch folder the targets write in.
if(NOT TARGET fuzz_scratch)
  add_library(fuzz_scratch STATIC ${QV_FUZZ_DIR}/scratch.cpp)
  target_link_libraries(fuzz_scratch PUBLIC fileio)  # for the include root alone
endif()

# qv_fuzz_targets(prefix [driver]): one executable per target, prefix +
# font / pcx / script, of the target's own objects and the driver's (an
# object library with a main; none: libFuzzer's own), over its library.
function(qv_fuzz_targets prefix)
  foreach(t FONT PCX SCRIPT)
    string(TOLOWER ${t} name)
    # The target's own objects, shared with its planted build.
    add_library(${prefix}${name}_objects OBJECT ${QV_FUZZ_${t}_SOURCES})
    target_link_libraries(${prefix}${name}_objects PUBLIC ${QV_FUZZ_${t}_LIBRARY} fuzz_scratch)
    add_executable(${prefix}${name} $<TARGET_OBJECTS:${prefix}${name}_objects>)
    qv_fuzz_link(${prefix}${name} ${QV_FUZZ_${t}_LIBRARY} ${ARGN})
    set_property(TARGET ${prefix}${name} PROPERTY QV_FUZZ_LIBRARY ${QV_FUZZ_${t}_LIBRARY})
  endforeach()
endfunction()

# What a fuzz executable links after its own objects: the driver's objects,
# the scratch folder and the target's library.
function(qv_fuzz_link exe library)
  if(ARGN)
    target_sources(${exe} PRIVATE $<TARGET_OBJECTS:${ARGN}>)
  endif()
  target_link_libraries(${exe} PRIVATE fuzz_scratch ${library})
endfunction()

# qv_fuzz_planted(prefix name fault): planted_<name>, the target
# <prefix><name> with the planted fault named fault compiled in.
function(qv_fuzz_planted prefix name fault)
  qv_fuzz_planted_source(${fault} hooked)
  get_property(library TARGET ${prefix}${name} PROPERTY QV_FUZZ_LIBRARY)
  add_executable(planted_${name} ${PROJECT_SOURCE_DIR}/${hooked} $<TARGET_OBJECTS:${prefix}${name}_objects>)
  qv_fuzz_link(planted_${name} ${library} ${ARGN})
  target_compile_definitions(planted_${name} PRIVATE QV_PLANTED_FAULT=${fault})
endfunction()
