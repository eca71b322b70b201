# libarxtra: the C interface (include/arxtra.h) and the core beneath it,
# as a static library and, where the system has them with ELF visibility,
# a shared one that exports the arxtra_ names alone. Installed with the
# header, a pkg-config file, a CMake package configuration and arxtra(3).

# The header's version is the project's.
file(READ ${PROJECT_SOURCE_DIR}/include/arxtra.h ARXTRA_HEADER_TEXT)
foreach(part MAJOR MINOR PATCH)
  string(REGEX MATCH "#define ARXTRA_VERSION_${part} ([0-9]+)" _ "${ARXTRA_HEADER_TEXT}")
  set(ARXTRA_HEADER_${part} "${CMAKE_MATCH_1}")
endforeach()
if(NOT "${ARXTRA_HEADER_MAJOR}.${ARXTRA_HEADER_MINOR}.${ARXTRA_HEADER_PATCH}"
   STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "include/arxtra.h says version "
          "${ARXTRA_HEADER_MAJOR}.${ARXTRA_HEADER_MINOR}.${ARXTRA_HEADER_PATCH}, "
          "the project ${PROJECT_VERSION}")
endif()

add_library(arxtra_objects OBJECT ${ARXTRA_LIBRARY_SOURCES})
target_include_directories(arxtra_objects PRIVATE src include)
target_compile_definitions(arxtra_objects PRIVATE ARXTRA_VERSION="${PROJECT_VERSION}")
target_link_libraries(arxtra_objects PRIVATE ZLIB::ZLIB)
set_target_properties(arxtra_objects PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON)

add_library(arxtra_static STATIC $<TARGET_OBJECTS:arxtra_objects>)
set_target_properties(arxtra_static PROPERTIES OUTPUT_NAME arxtra
                      EXPORT_NAME arxtra_static)
target_include_directories(arxtra_static PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
  $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
target_link_libraries(arxtra_static PUBLIC ZLIB::ZLIB)
if(WIN32)
  target_link_libraries(arxtra_static PUBLIC shell32 ntdll)
endif()
set(ARXTRA_LIBRARY_TARGETS arxtra_static)

# A C program that links the static library links the C++ run-time too.
if(CMAKE_CXX_FLAGS MATCHES "-stdlib=libc\\+\\+")
  set(ARXTRA_PC_PRIVATE_LIBS "-lc++ -lc++abi -lm")
else()
  set(ARXTRA_PC_PRIVATE_LIBS "-lstdc++ -lm")
endif()
string(PREPEND ARXTRA_PC_PRIVATE_LIBS "-lz ")
if(WIN32)
  string(APPEND ARXTRA_PC_PRIVATE_LIBS " -lshell32 -lntdll")
endif()

if(NOT WIN32)
  add_library(arxtra_shared SHARED $<TARGET_OBJECTS:arxtra_objects>)
  set_target_properties(arxtra_shared PROPERTIES
    OUTPUT_NAME arxtra EXPORT_NAME arxtra
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(arxtra_shared PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  # Nothing but the interface's own names leaves the library, and it
  # needs no symbol it does not name.
  # (The version script hides what the C++ library's templates would
  # export from its own namespace.)
  target_link_libraries(arxtra_shared PRIVATE ZLIB::ZLIB)
  target_link_options(arxtra_shared PRIVATE -Wl,--no-undefined
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/arxtra.map)
  set_property(TARGET arxtra_shared APPEND PROPERTY LINK_DEPENDS
               ${PROJECT_SOURCE_DIR}/cmake/arxtra.map)
  list(APPEND ARXTRA_LIBRARY_TARGETS arxtra_shared)

  # The Python module, beside which _location.py names the shared library
  # relative to the module's own directory.
  set(ARXTRA_PYTHON_DIR lib/python3/dist-packages CACHE STRING
      "Where the Python module goes, below the prefix")
  file(RELATIVE_PATH ARXTRA_PY_TO_LIBRARY
       /arxtra-prefix/${ARXTRA_PYTHON_DIR}/arxtra
       /arxtra-prefix/${CMAKE_INSTALL_LIBDIR}/libarxtra.so.${PROJECT_VERSION_MAJOR})
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/python/arxtra/_location.py
       CONTENT "# Written at installation: the library, from this directory.\nLIBRARY = \"${ARXTRA_PY_TO_LIBRARY}\"\n")
  install(FILES ${PROJECT_SOURCE_DIR}/python/arxtra/__init__.py
                ${PROJECT_BINARY_DIR}/python/arxtra/_location.py
          DESTINATION ${ARXTRA_PYTHON_DIR}/arxtra)
endif()

install(TARGETS ${ARXTRA_LIBRARY_TARGETS} EXPORT arxtraTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES include/arxtra.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES doc/arxtra.3 DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# pkg-config arxtra; the prefix is found from where the file stands, so
# that the installed tree may be moved (cmake --install --prefix, DESTDIR).
file(RELATIVE_PATH ARXTRA_PC_TO_PREFIX
     /arxtra-prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /arxtra-prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/arxtra.pc.in
               ${PROJECT_BINARY_DIR}/arxtra.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/arxtra.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(arxtra): arxtra::arxtra (shared) and arxtra::arxtra_static.
include(CMakePackageConfigHelpers)
set(ARXTRA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/arxtra)
install(EXPORT arxtraTargets NAMESPACE arxtra:: DESTINATION ${ARXTRA_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/arxtraConfig.cmake.in
  ${PROJECT_BINARY_DIR}/arxtraConfig.cmake INSTALL_DESTINATION ${ARXTRA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/arxtraConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/arxtraConfig.cmake
              ${PROJECT_BINARY_DIR}/arxtraConfigVersion.cmake
        DESTINATION ${ARXTRA_CMAKE_DIR})
