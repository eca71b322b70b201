#include "formats/walker.h"

#include "formats/arc_reader.h"

namespace {

constexpr uint8_t arc_marker = 0x1A;

WalkEvent finish(Walker& w, WalkStop stop) {
  w.step = WalkStep::done;
  w.stop = stop;
  return WalkEvent::finished;
}

// The bytes at an entry position are not a header (or the file ends or
// fails there).
WalkEvent header_failure(Walker& w) {
  switch (stream_status(w.stream)) {
  case stream_eof:
    return finish(w, WalkStop::end);
  case stream_error:
    return finish(w, WalkStop::read_error);
  case stream_ready:
    break;
  }
  w.retrying = w.options.retry;
  if (w.retrying) {
    w.step = WalkStep::scan;
  } else {
    w.step = WalkStep::done;
    w.stop = WalkStop::bad_header;
  }
  return WalkEvent::bad_header;
}

// Scans for a marker followed by an accepted method byte and leaves the
// stream at that method byte; the marker counts as read. A marker that is
// the last byte of the archive is followed by nothing: the 0xFF that the
// failed read gives is not a method byte (and is never pushed back), so
// the scan ends. False when the file ends (or fails) first.
bool resync(Walker& w) {
  ++w.resync_count;
  ByteStream& s = w.stream;
  while (stream_status(s) == stream_ready) {
    if (read_byte(s) != arc_marker) {
      continue;
    }
    const uint8_t method = read_byte(s);
    if (s.eof || s.error) {
      break;
    }
    if (w.options.resync_accepts != nullptr &&
        w.options.resync_accepts(method & 0x7F)) {
      unread_byte(s, method);
      return true;
    }
  }
  return false;
}

// Reads the byte where an entry begins: an ARC-format marker, or the
// first letter of the ArcFS magic, whose other seven bytes are compared
// one by one up to the first that differs. True when a header follows.
bool read_marker(Walker& w) {
  const uint8_t b = read_byte(w.stream);
  if (b == arc_marker) {
    return true;
  }
  if (b != 'A') {
    return false;
  }
  static const char rest[] = {'r', 'c', 'h', 'i', 'v', 'e', '\0'};
  for (char want : rest) {
    if (read_byte(w.stream) != static_cast<uint8_t>(want)) {
      return false;
    }
  }
  w.arcfs = true;
  return true;
}

// Classifies a header just read: the size check of a file entry, then the
// directory levels.
WalkEvent classify(Walker& w, const EntryHeader& h) {
  const bool end = is_end_entry(h);
  const bool directory = is_directory_entry(h);
  if (!end && !directory) {
    if (h.complen > w.bytes_left) {
      return header_failure(w);
    }
    w.bytes_left -= h.complen;
  }
  if (end) {
    if (w.depth == 0) {
      return finish(w, WalkStop::end);
    }
    --w.depth;
    return WalkEvent::directory_end;
  }
  if (directory) {
    ++w.depth;
    return WalkEvent::directory;
  }
  return WalkEvent::file;
}

// The next ArcFS catalogue entry, loading the catalogue first.
WalkEvent next_arcfs(Walker& w, EntryHeader& h) {
  if (!w.catalogue_loaded) {
    w.catalogue_loaded = true;
    w.refusal = load_catalogue(w.stream, w.catalogue);
    if (w.refusal.status != CatalogueLoad::ok) {
      w.catalogue = ArcfsCatalogue{};
      w.pending_end = true;
      return WalkEvent::arcfs_refused;
    }
  }
  if (next_catalogue_entry(w.stream, w.catalogue, h) ==
      CatalogueNext::cannot_seek) {
    w.pending_end = true;
    return WalkEvent::arcfs_cannot_seek;
  }
  return classify(w, h);
}

}  // namespace

WalkEvent walk_next(Walker& w, EntryHeader& h) {
  if (w.pending_end) {
    w.pending_end = false;
    h = EntryHeader{};
    return classify(w, h);
  }
  switch (w.step) {
  case WalkStep::done:
    return WalkEvent::finished;
  case WalkStep::scan:
    if (!resync(w)) {
      return finish(w, WalkStop::bad_header);
    }
    break;
  case WalkStep::marker:
    if (!w.arcfs && !read_marker(w)) {
      return header_failure(w);
    }
    break;
  }
  w.step = WalkStep::marker;
  if (w.arcfs) {
    return next_arcfs(w, h);
  }
  switch (read_arc_header(w.stream, w.options.lowercase, h)) {
  case HeaderRead::read_error:
    return finish(w, WalkStop::read_error);
  case HeaderRead::cut_short:
    // The archive ends inside this header: what it says is not all there.
    return header_failure(w);
  case HeaderRead::whole:
    break;
  }
  return classify(w, h);
}

void walk_skip(Walker& w, const EntryHeader& h) {
  (void)seek_relative(w.stream, h.complen);
}

void walk_skip_unexpanded(Walker& w, const EntryHeader& h) {
  if (w.resync_count > 0) {
    w.step = WalkStep::scan;
    return;
  }
  walk_skip(w, h);
}
