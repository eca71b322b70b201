# The sources of arxtra's core library (ARXTRA_CORE_SOURCES: every layer
# below run/) and of the command line (ARXTRA_RUN_SOURCES: run/, all but
# main.cpp), shared by the main build and the fuzz build.
set(ARXTRA_CORE_SOURCES
  core/actions.cpp
  core/archive.cpp
  core/hostfs_pack.cpp
  core/json_text.cpp
  core/settypes.cpp
  core/texts.cpp
  decode/crc16.cpp
  decode/crc_gate.cpp
  decode/crunch_old.cpp
  decode/inflate.cpp
  decode/lzd.cpp
  decode/lzw.cpp
  decode/methods.cpp
  decode/rle.cpp
  decode/squeeze.cpp
  decode/stored.cpp
  formats/arc_reader.cpp
  formats/arcfs_reader.cpp
  formats/byte_stream.cpp
  formats/packdir_reader.cpp
  formats/recognise.cpp
  formats/riscos_alphabet.cpp
  formats/squash_reader.cpp
  formats/stamps.cpp
  formats/walker.cpp
  formats/zip_reader.cpp
  host/console.cpp
  host/host_files.cpp
  host/hostfs_names.cpp
  host/log_file.cpp
  host/names.cpp
  host/output_file.cpp
  host/target_tree.cpp
  host/writer.cpp
  host/zip_entries.cpp
  host/zip_output.cpp
  host/zip_target.cpp
  host/zip_writer.cpp
)
set(ARXTRA_RUN_SOURCES
  run/driver.cpp
  run/json_reporter.cpp
  run/messages.cpp
  run/options.cpp
  run/prompts.cpp
  run/text_reporter.cpp
)
# The platform layer: one file per service for each system.
foreach(service arguments console_line dir_listing directories file_io file_status
                files local_time process)
  if(WIN32)
    list(APPEND ARXTRA_CORE_SOURCES platform/${service}_windows.cpp)
  else()
    list(APPEND ARXTRA_CORE_SOURCES platform/${service}_posix.cpp)
  endif()
endforeach()
if(WIN32)
  list(APPEND ARXTRA_CORE_SOURCES platform/windows_path.cpp)
endif()
# The program's own platform part: its cleanup on signals, the one piece
# of process-wide state, which the library does without.
if(WIN32)
  list(APPEND ARXTRA_RUN_SOURCES platform/temporary_cleanup_windows.cpp)
else()
  list(APPEND ARXTRA_RUN_SOURCES platform/temporary_cleanup_posix.cpp)
endif()
list(TRANSFORM ARXTRA_CORE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
list(TRANSFORM ARXTRA_RUN_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
# The C interface (include/arxtra.h): libarxtra holds it with the core.
set(ARXTRA_API_SOURCES ${CMAKE_CURRENT_LIST_DIR}/api/arxtra.cpp)
set(ARXTRA_LIBRARY_SOURCES ${ARXTRA_CORE_SOURCES})
list(APPEND ARXTRA_LIBRARY_SOURCES ${ARXTRA_API_SOURCES})
