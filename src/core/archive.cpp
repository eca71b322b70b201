#include "core/archive.h"

#include <cassert>

#include "core/texts.h"
#include "formats/riscos_alphabet.h"

namespace {

bool resync_accepts(int method) {
  const MethodInfo* m = find_method(ArchiveKind::arc, method);
  return m != nullptr && m->resync_accepts;
}

// True when every byte of `text` is ASCII or part of a well-formed UTF-8
// character.
bool utf8_is_well_formed(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t n = utf8_char_length(text, i);
    if (n == 0) {
      return false;
    }
    i += n;
  }
  return true;
}

// A Zip entry's path: each '/'-separated part of its name made safe. A
// UTF-8 name is the host name as it stands (the log gets it in RISC OS's
// alphabet), so that names the alphabet cannot hold stay apart.
void join_parts(const std::string& name, bool utf8, Entry& e) {
  e.path.clear();
  e.archived_path.clear();
  size_t i = 0;
  do {
    size_t j = name.find('/', i);
    if (j == std::string::npos) {
      j = name.size();
    }
    const std::string part = name.substr(i, j - i);
    if (i > 0) {
      e.path += '/';
      e.archived_path += '/';
    }
    if (utf8 && utf8_is_well_formed(part)) {
      e.path += safe_component(part);
      e.archived_path += portable_safe_component(riscos_from_utf8(part));
    } else {
      e.path += safe_component(utf8_from_riscos(part));
      e.archived_path += portable_safe_component(part);
    }
    i = j + 1;
  } while (i <= name.size());
}

std::string entry_name(const EntryHeader& h) {
  return is_arc_kind(h) ? std::string(h.name) : h.long_name;
}

void set_up(Archive& a, const ArchiveOptions& o) {
  a.walker.options.lowercase = o.lowercase;
  a.walker.options.retry = o.retry;
  a.walker.options.resync_accepts = resync_accepts;
}

}  // namespace

OpenResult open_archive(Archive& a, const std::string& path,
                        const ArchiveOptions& o) {
  if (!open_stream(a.walker.stream, path.c_str())) {
    return OpenResult::cannot_open;
  }
  set_up(a, o);
  a.walker.options.archive_name = base_name(path.c_str());  // names a Squash file's contents
  a.walker.file_size = stream_file_size(a.walker.stream);
  return a.walker.file_size == 0 ? OpenResult::no_size : OpenResult::ok;
}

void open_archive_bytes(Archive& a, const std::string& bytes,
                        const ArchiveOptions& o) {
  open_memory_stream(a.walker.stream, bytes);
  set_up(a, o);
  a.walker.file_size = bytes.size();
}

bool open_archive_memory(Archive& a, const uint8_t* bytes, size_t size,
                         const ArchiveOptions& o) {
  if (!open_memory_stream(a.walker.stream, bytes, size)) {
    return false;
  }
  set_up(a, o);
  a.walker.file_size = size;
  return true;
}

const char* archive_kind_text(const Archive& a) {
  return a.walker.arcfs ? "arcfs" : archive_kind_name(a.walker.kind);
}

FileIdentity archive_identity(const Archive& a) {
  return file_identity(a.walker.stream.file);
}

namespace {

// `path` made the directory's path `dir` (then '/' and `name` when given),
// from what it holds when that begins with `dir` (`kept`), else from a copy.
void build_path(std::string& path, bool kept, const DirPath& dir,
                const std::string* name) {
  if (kept) {
    path.resize(dir.path.size());
  } else {
    path = dir.path;
  }
  if (name != nullptr) {
    if (dir.present) {
      path += '/';
    }
    path += *name;
  }
}

}  // namespace

WalkEvent next_entry(Archive& a, Entry& e) {
  // What the last call left still begins with the directory's path (each
  // of its paths does, whatever the event was), unless it was changed.
  const EntryPaths& left = a.left;
  const bool kept = left.entry == &e && left.path == e.path.data() &&
                    left.path_size == e.path.size() &&
                    left.archived == e.archived_path.data() &&
                    left.archived_size == e.archived_path.size() &&
                    e.path.size() >= a.dir.path.size() &&
                    e.archived_path.size() >= a.archived_dir.path.size();
  const WalkEvent ev = walk_next(a.walker, e.header);
  e.missing = ev == WalkEvent::file ? a.walker.missing : 0;
  if (e.header.kind == ArchiveKind::zip &&
      (ev == WalkEvent::file || ev == WalkEvent::directory)) {
    // Whole paths, no directory levels.
    join_parts(e.header.long_name, e.header.utf8_name, e);
  } else {
    const std::string name = entry_name(e.header);
    switch (ev) {
    case WalkEvent::file: {
      const std::string host = safe_component(utf8_from_riscos(name));
      const std::string archived = portable_safe_component(name);
      build_path(e.path, kept, a.dir, &host);
      build_path(e.archived_path, kept, a.archived_dir, &archived);
      break;
    }
    case WalkEvent::directory:
      build_path(e.path, kept, a.dir, nullptr);
      build_path(e.archived_path, kept, a.archived_dir, nullptr);
      // The directory's path grows by the '/' and the name alone.
      e.path.append(std::string_view(*dir_push(a.dir, utf8_from_riscos(name)))
                        .substr(e.path.size()));
      e.archived_path.append(
          std::string_view(*dir_push_as_archived(a.archived_dir, name))
              .substr(e.archived_path.size()));
      ++a.levels;
      break;
    case WalkEvent::directory_end:
      build_path(e.path, kept, a.dir, nullptr);
      build_path(e.archived_path, kept, a.archived_dir, nullptr);
      (void)dir_pop(a.dir);
      (void)dir_pop(a.archived_dir);
      a.levels -= a.levels > 0 ? 1 : 0;
      break;
    default:
      break;
    }
  }
  a.left = EntryPaths{.entry = &e,
                      .path = e.path.data(),
                      .path_size = e.path.size(),
                      .archived = e.archived_path.data(),
                      .archived_size = e.archived_path.size()};
  return ev;
}

DecodeResult expand(Archive& a, Decoder& d, const Entry& e, ByteSink* out) {
  const MethodInfo* m = entry_method_info(e);
  assert(can_expand(m));
  return expand_entry(d, *m, e.header, a.walker.stream, out);
}

void skip(Archive& a, const Entry& e) { walk_skip(a.walker, e.header); }

void skip_unexpanded(Archive& a, const Entry& e) {
  walk_skip_unexpanded(a.walker, e.header);
}
