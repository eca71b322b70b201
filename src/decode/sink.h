// Where an entry's expanded bytes go: a file, a memory buffer, a callback.
//
// A decoder hands the sink blocks of the bytes that passed the output
// budget; flush() pushes out whatever the sink buffers and is false once
// any write has failed (a sink stays failed). A null sink (test mode)
// takes nothing. A sink with a buffer of its own may lend its free room
// (room, commit) so that a block is made in place. The caller owns the
// sink and keeps it alive for the entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class ByteSink {
 public:
  virtual void write(const uint8_t* p, size_t n) = 0;
  virtual bool flush() = 0;
  // Free room in the sink's own buffer, for a caller that would otherwise
  // fill a block of its own and copy it there: at least one byte at the
  // returned place, `*n` of them. Null (the default, and a failed sink)
  // when there is none; the caller then uses write. commit(n) then takes
  // the first n bytes put there, as write would.
  virtual uint8_t* room(size_t* n) {
    *n = 0;
    return nullptr;
  }
  virtual void commit(size_t n) { (void)n; }

 protected:
  ByteSink() = default;
  ByteSink(const ByteSink&) = default;
  ByteSink& operator=(const ByteSink&) = default;
  ~ByteSink() = default;
};

// Appends to a string the caller owns; never fails.
class MemorySink final : public ByteSink {
 public:
  explicit MemorySink(std::string& bytes) : bytes_(bytes) {}
  void write(const uint8_t* p, size_t n) override {
    bytes_.append(reinterpret_cast<const char*>(p), n);
  }
  bool flush() override { return true; }

 private:
  std::string& bytes_;
};

// Hands each block to a function; a false return is a failed write.
class CallbackSink final : public ByteSink {
 public:
  using Callback = std::function<bool(const uint8_t* p, size_t n)>;
  explicit CallbackSink(Callback callback) : callback_(std::move(callback)) {}
  void write(const uint8_t* p, size_t n) override {
    if (ok_ && !callback_(p, n)) {
      ok_ = false;
    }
  }
  bool flush() override { return ok_; }

 private:
  Callback callback_;
  bool ok_ = true;
};
