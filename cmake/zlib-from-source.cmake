# zlib for the WebAssembly build, compiled from the source tree that
# .ci/install-web unpacks (Debian's source package) into
# ARXTRA_ZLIB_SOURCE: emscripten's own package cache is frozen. It stands in
# for the system's zlib, so that find_package(ZLIB) finds it and ZLIB::ZLIB
# names it.
enable_language(C)
set(ARXTRA_ZLIB_SOURCE "${CMAKE_SOURCE_DIR}/build-deps/zlib" CACHE PATH
    "zlib's source tree (Debian's source package), for the wasm build")
if(NOT EXISTS "${ARXTRA_ZLIB_SOURCE}/zlib.h")
  message(FATAL_ERROR "no zlib source in ${ARXTRA_ZLIB_SOURCE}: run bash .ci/install-web")
endif()
set(zlib_sources adler32 compress crc32 deflate gzclose gzlib gzread gzwrite
                 infback inffast inflate inftrees trees uncompr zutil)
list(TRANSFORM zlib_sources PREPEND "${ARXTRA_ZLIB_SOURCE}/")
list(TRANSFORM zlib_sources APPEND ".c")
add_library(arx_zlib STATIC ${zlib_sources})
# zlib's own code is not held to this project's warnings.
set_target_properties(arx_zlib PROPERTIES COMPILE_OPTIONS "-O2;-w"
                      ARCHIVE_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/zlib")
target_compile_definitions(arx_zlib PRIVATE HAVE_UNISTD_H HAVE_STDARG_H)
target_include_directories(arx_zlib SYSTEM PUBLIC "${ARXTRA_ZLIB_SOURCE}")
add_library(ZLIB::ZLIB ALIAS arx_zlib)
set(ZLIB_INCLUDE_DIR "${ARXTRA_ZLIB_SOURCE}" CACHE PATH "" FORCE)
set(ZLIB_LIBRARY "${CMAKE_BINARY_DIR}/zlib/libarx_zlib.a" CACHE FILEPATH "" FORCE)
