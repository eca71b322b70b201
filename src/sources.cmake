# The sources of arxtra's core library and command line (all but main.cpp),
# shared by the main build and the fuzz build.
set(ARXTRA_CORE_SOURCES
  core/actions.cpp
  core/archive.cpp
  core/settypes.cpp
  decode/crc16.cpp
  decode/crc_gate.cpp
  decode/crunch_old.cpp
  decode/lzw.cpp
  decode/methods.cpp
  decode/rle.cpp
  decode/squeeze.cpp
  decode/stored.cpp
  formats/arc_reader.cpp
  formats/arcfs_reader.cpp
  formats/byte_stream.cpp
  formats/riscos_alphabet.cpp
  formats/stamps.cpp
  formats/walker.cpp
  host/console.cpp
  host/host_files.cpp
  host/log_file.cpp
  host/names.cpp
  host/process.cpp
  host/output_file.cpp
  host/target_tree.cpp
  platform/files_posix.cpp
  run/driver.cpp
  run/json_reporter.cpp
  run/messages.cpp
  run/options.cpp
  run/prompts.cpp
  run/text_reporter.cpp
)
list(TRANSFORM ARXTRA_CORE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
