# Install rules: programs into bin, libraries and headers for programmers,
# fonts and scripts into share/quaverna (where the programs look after the
# current directory), manual pages, a CMake package `quaverna` and a
# pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QV_LIBRARIES fileio platform drawing charts script gfxscript demo)
set(QV_PROGRAMS orvane dosdemo dosplay monopix)
set(QV_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/quaverna)

# Where find_data_file looks (quaverna/platform/datafile.cpp): the build tree's
# programs read the source tree; installed ones the data folder found from
# their own bin folder, programs of one's own the data folder found from the
# lib folder of the toolkit's shared libraries they run with, so the install
# can be moved to any prefix; last the data folder of the configured prefix.
if(TARGET platform)
  get_filename_component(qv_build_dir "${PROJECT_BINARY_DIR}" REALPATH)
  file(RELATIVE_PATH qv_data_from_bin "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${QV_DATA_DESTINATION}")
  file(RELATIVE_PATH qv_data_from_lib "/prefix/${CMAKE_INSTALL_LIBDIR}" "/prefix/${QV_DATA_DESTINATION}")
  set_property(SOURCE ${PROJECT_SOURCE_DIR}/quaverna/platform/datafile.cpp TARGET_DIRECTORY platform
    APPEND PROPERTY COMPILE_DEFINITIONS
    QV_BUILD_DIR="${qv_build_dir}"
    QV_DATA_FROM_BIN="${qv_data_from_bin}"
    QV_DATA_FROM_LIB="${qv_data_from_lib}"
    QV_INSTALL_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/quaverna")
endif()

# Each library is installed twice. The shared library (libquaverna_X.so,
# target quaverna::X) is what programmers link by default: its code finds
# its own file, so the fonts and scripts of the install it was loaded from,
# wherever that prefix now is. The static archive (libquaverna_X.a, target
# quaverna::X_static) is the same code; a program linked to it finds the
# data beside its own bin folder or under the configured prefix. The
# toolkit's own programs and tests link the static archives, so the shared
# libraries are made from the very same object files.
set(qv_installed_libraries)
foreach(lib ${QV_LIBRARIES})
  if(TARGET ${lib})
    list(APPEND qv_installed_libraries ${lib})
  endif()
endforeach()
foreach(lib ${qv_installed_libraries})
  # A plain name such as libplatform.a would clash in a shared lib folder.
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME quaverna_${lib} EXPORT_NAME ${lib}_static)
  # The public headers need no more than C++17, so a program built at the
  # compiler's default level uses them; the libraries themselves are C++20.
  target_compile_features(${lib} INTERFACE cxx_std_17)
  add_library(${lib}_shared SHARED $<TARGET_OBJECTS:${lib}>)
  set_target_properties(${lib}_shared PROPERTIES
    OUTPUT_NAME quaverna_${lib} EXPORT_NAME ${lib}
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
    LIBRARY_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/lib"
    # Each library finds the others beside itself, wherever they are moved.
    INSTALL_RPATH "$ORIGIN")
  target_compile_features(${lib}_shared INTERFACE cxx_std_17)
  # The include root, as for the static archives: given by the lowest
  # library, every other one has it through what it links.
  get_target_property(qv_root_dirs ${lib} INTERFACE_INCLUDE_DIRECTORIES)
  if(qv_root_dirs)
    target_include_directories(${lib}_shared INTERFACE ${qv_root_dirs})
  endif()
  get_target_property(qv_deps ${lib} LINK_LIBRARIES)
  if(qv_deps)
    foreach(dep ${qv_deps})
      if(dep IN_LIST qv_installed_libraries)
        target_link_libraries(${lib}_shared PUBLIC ${dep}_shared)
      else()
        target_link_libraries(${lib}_shared PRIVATE ${dep})
      endif()
    endforeach()
  endif()
  # The heap tracker belongs to the script player alone and is not
  # installed, nor are the platform's run-time library loader and its table
  # of cairo's functions, nor the fuzzers' planted-fault hooks.
  install(DIRECTORY quaverna/${lib}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quaverna/${lib}
          FILES_MATCHING PATTERN "*.h" PATTERN "heap.h" EXCLUDE PATTERN "cairolib.h" EXCLUDE
          PATTERN "planted_fault.h" EXCLUDE PATTERN "runtime_library.h" EXCLUDE)
endforeach()
set(qv_shared_libraries ${qv_installed_libraries})
list(TRANSFORM qv_shared_libraries APPEND _shared)
# Two export sets: the shared libraries carry libpng inside them, so a
# program linked to them needs none of its development files; only the
# static archives, whose users link libpng themselves, need them.
install(TARGETS ${qv_shared_libraries} EXPORT quavernaTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${qv_installed_libraries} EXPORT quavernaStaticTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})

foreach(prog ${QV_PROGRAMS})
  if(TARGET ${prog})
    install(TARGETS ${prog} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES fonts/litt.chr fonts/trip.chr fonts/lcom.chr fonts/README.md
        DESTINATION ${QV_DATA_DESTINATION}/fonts)
install(DIRECTORY scripts/ DESTINATION ${QV_DATA_DESTINATION}/scripts
        FILES_MATCHING PATTERN "*.vec" PATTERN "README.md")
file(GLOB qv_man_pages CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/docs/*.1")
if(qv_man_pages)
  install(FILES ${qv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES docs/language.md DESTINATION ${CMAKE_INSTALL_DOCDIR} OPTIONAL)

install(EXPORT quavernaTargets NAMESPACE quaverna::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quaverna)
install(EXPORT quavernaStaticTargets NAMESPACE quaverna::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quaverna)
# The components find_package(quaverna COMPONENTS ...) accepts.
set(QV_COMPONENTS ${qv_installed_libraries})
configure_package_config_file(cmake/quavernaConfig.cmake.in
  "${PROJECT_BINARY_DIR}/quavernaConfig.cmake"
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quaverna)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/quavernaConfigVersion.cmake"
  COMPATIBILITY SameMinorVersion)
install(FILES "${PROJECT_BINARY_DIR}/quavernaConfig.cmake"
              "${PROJECT_BINARY_DIR}/quavernaConfigVersion.cmake"
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/quaverna)

# pkg-config: the shared libraries in link order, most dependent first, and
# a run path to wherever the .pc file is found, so a program built against a
# moved install runs with that install's libraries and data.
set(qv_pc_libs)
foreach(lib gfxscript demo charts script drawing platform fileio)
  if(TARGET ${lib})
    string(APPEND qv_pc_libs " -lquaverna_${lib}")
  endif()
endforeach()
# Relative to the .pc file, so the package works under whatever prefix
# `cmake --install --prefix` puts it.
file(RELATIVE_PATH qv_pc_to_prefix "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
string(REGEX REPLACE "/$" "" qv_pc_to_prefix "${qv_pc_to_prefix}")
configure_file(cmake/quaverna.pc.in "${PROJECT_BINARY_DIR}/quaverna.pc" @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/quaverna.pc" DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
