/*
 * Keeps rendered thumbnails in one file of entries, each a 312-byte header followed by a BMP image
 * inside room that may be larger, plus an optional text index of name and offset lines. Lookups go
 * through Find, which takes an offset from the index or walks the entries header by header, and
 * ReadHeader, which reads through a read-only mapping of the file when it can and falls back to
 * pread. Put reuses an entry's own room, then the first freed room that fits, then appends. The
 * index is held in memory between Open and Close and written back at Close when it changed.
 */
#include "designer/TThumbnailFile.h"

#include "base/fsAtomicFile.h"
#include "base/fsConvert.h"
#include "base/fsStream.h"
#include "designer/uFileUtils.h"
#include "persist/fsBmpFormat.h"
#include "raster/fsGR32.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every structural surprise gives this one message: a bad ID, negative or contradictory sizes, a
// cut-off header, an entry overrunning the file, or a negative indexed offset.
const char *const IdMismatch = "ID mismatch, thumbnail file may be corrupt, please recreate it";

// Room read together with a header, so that a cached 80 x 60 thumbnail
// (14 454 bytes as a 24-bit BMP) comes in with the same read.
constexpr size_t ImageReadAhead = 14464;

// Little-endian reads and writes, so the file's byte order does not depend on the host.
int32_t GetI32(const uint8_t *p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 |
                              static_cast<uint32_t>(p[3]) << 24);
}

void PutI32(uint8_t *p, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

double GetF64(const uint8_t *p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i)
    v = v << 8 | p[i];
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

void PutF64(uint8_t *p, double value) {
  uint64_t v;
  std::memcpy(&v, &value, sizeof v);
  for (int i = 0; i < 8; ++i)
    p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The name part of an index line: the text before its last comma.
std::string_view IndexName(std::string_view line) {
  // Splitting at the last comma lets names hold commas: "a,b.fsd,4096" gives "a,b.fsd".
  const size_t comma = line.rfind(',');
  return comma == std::string_view::npos ? std::string_view() : line.substr(0, comma);
}

} // namespace

// ---------------------------------------------------------------------------
// Header

TThumbnailHeader TThumbnailHeader::Decode(const uint8_t *b) {
  // Layout: ID at 0, image size at 4, capacity at 8, 257 name bytes from 12, source size at 272,
  // source time at 280, page width and height at 288 and 296, reserved bytes at 304 to 311; bytes
  // 269 to 271 and 276 to 279 go unused. strnlen stops at a name that fills its field.
  TThumbnailHeader h;
  h.IdValid = b[0] == '*' && b[1] == '*' && b[2] == '*' && b[3] == 0;
  h.ImageSize = GetI32(b + 4);
  h.Capacity = GetI32(b + 8);
  const auto *name = reinterpret_cast<const char *>(b + 12);
  h.FileName.assign(name, strnlen(name, NameBytes));
  h.SourceSize = GetI32(b + 272);
  h.SourceTime = GetF64(b + 280);
  h.PageWidth = GetF64(b + 288);
  h.PageHeight = GetF64(b + 296);
  std::memcpy(h.Reserved.data(), b + 304, h.Reserved.size());
  return h;
}

void TThumbnailHeader::Encode(uint8_t *b) const {
  // Clearing first zeroes the name's terminator and the unused bytes; the ID is written whatever
  // IdValid holds.
  std::memset(b, 0, Size);
  b[0] = b[1] = b[2] = '*';
  PutI32(b + 4, ImageSize);
  PutI32(b + 8, Capacity);
  std::memcpy(b + 12, FileName.data(), std::min<size_t>(FileName.size(), NameBytes - 1));
  PutI32(b + 272, SourceSize);
  PutF64(b + 280, SourceTime);
  PutF64(b + 288, PageWidth);
  PutF64(b + 296, PageHeight);
  std::memcpy(b + 304, Reserved.data(), Reserved.size());
}

// ---------------------------------------------------------------------------
// Files

TThumbnailFile::~TThumbnailFile() {
  // A destructor must not throw, so a failed index save at Close ends here.
  try {
    Close();
  } catch (const std::exception &) {
    // An index that cannot be written is made again from the entries' use.
  }
}

void TThumbnailFile::SetFolder(const std::string &folder) {
  std::string f = folder;
  if (f.empty() || f.back() != '/')
    f += '/';
  FTbnFileName = f + "thumbnails.tbn";
  FLstFileName = f + "thumbnails.lst";
}

void TThumbnailFile::Open() {
  if (IsOpen())
    throw EThumbnailError("File already open");
  const int fd = ::open(FTbnFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0)
    throw EStreamError("Cannot open file \"" + FTbnFileName + "\". " + std::strerror(errno));
  // Another writer (a second instance of the program) is kept out.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    throw EStreamError("Cannot open file \"" + FTbnFileName + "\". " + std::strerror(err));
  }
  FHandle = fd;
  FIndex.clear();
  FIndexLines.clear();
  FIndexLinesValid = false;
  FIndexChanged = false;
  if (UseIndex) {
    std::error_code ec;
    if (std::filesystem::exists(FLstFileName, ec)) {
      std::string text;
      // If the index cannot be read, the handle is closed and reset before rethrowing, leaving the
      // object closed rather than half open.
      try {
        text = ReadWholeFile(FLstFileName);
      } catch (...) {
        ::close(FHandle);
        FHandle = -1;
        throw;
      }
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
          end = text.size();
        size_t stop = end;
        // A trailing CR is stripped so CR LF and LF files read alike; a final line break adds no
        // empty line because the loop stops at the end of the text.
        if (stop > start && text[stop - 1] == '\r')
          --stop;
        FIndex.emplace_back(text, start, stop - start);
        start = end + 1;
      }
    }
  }
}

void TThumbnailFile::Close() {
  if (!IsOpen())
    return;
  // The file is closed and the flag and index cleared before the save, so a failing save still
  // leaves a closed cache with an empty index.
  Unmap();
  ::close(FHandle);
  FHandle = -1;
  if (UseIndex && FIndexChanged) {
    FIndexChanged = false;
    std::string text;
    for (const std::string &line : FIndex)
      text += line + "\r\n";
    FIndex.clear();
    FIndexLines.clear();
    SaveFileAtomically(FLstFileName, text);
  }
  FIndex.clear();
  FIndexLines.clear();
}

void TThumbnailFile::ClearFiles() {
  std::error_code ec;
  if (UseIndex)
    std::filesystem::remove(FLstFileName, ec);
  std::filesystem::remove(FTbnFileName, ec);
}

bool TThumbnailFile::Cacheable(const std::string &fileName) {
  // A NUL would end the stored name early, and CR or LF would break an index line apart.
  return !fileName.empty() && fileName.size() <= MaxNameLength &&
         fileName.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
}

void TThumbnailFile::CheckName(const std::string &fileName) const {
  if (!IsOpen())
    throw EThumbnailError("File must be opened first");
  // The length limit lets Encode and Rename copy the name into its 257-byte field with a zero
  // after it.
  if (fileName.size() > MaxNameLength)
    throw EThumbnailError("File name too big");
}

int64_t TThumbnailFile::FileSize() const {
  struct stat st {};
  if (::fstat(FHandle, &st) != 0)
    throw EReadError();
  return st.st_size;
}

TThumbnailHeader TThumbnailFile::ReadHeader(int64_t offset, std::string *more, size_t moreBytes) {
  // The header is decoded before the image is looked up, because a second Mapped call may remap
  // and free the memory at points into.
  if (const uint8_t *at = Mapped(offset, TThumbnailHeader::Size)) {
    TThumbnailHeader h = TThumbnailHeader::Decode(at);
    if (!h.IdValid || h.Capacity < 0 || h.ImageSize < 0 || h.ImageSize > h.Capacity)
      throw EThumbnailError(IdMismatch);
    if (more) {
      const size_t image = static_cast<size_t>(h.ImageSize);
      const int64_t start = offset + TThumbnailHeader::Size;
      const uint8_t *bytes = Mapped(start, image);
      // What lies past the end stays unread; the caller sees it is short.
      const size_t got = bytes ? image
                               : static_cast<size_t>(std::max<int64_t>(
                                     0, std::min<int64_t>(static_cast<int64_t>(FMapSize) - start,
                                                          static_cast<int64_t>(image))));
      if (got == 0)
        more->clear();
      else
        more->assign(reinterpret_cast<const char *>(bytes ? bytes : FMap + start), got);
    }
    return h;
  }
  // One pread run fetches the header and moreBytes after it, so a small image needs no second
  // read; more gets at most the image size.
  const size_t want = TThumbnailHeader::Size + moreBytes;
  // Not cleared first: only what was read is looked at.
  auto buffer = std::make_unique_for_overwrite<uint8_t[]>(want);
  size_t got = 0;
  while (got < want) {
    const ssize_t n = ::pread(FHandle, buffer.get() + got, want - got,
                              static_cast<off_t>(offset + static_cast<int64_t>(got)));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      throw EReadError();
    if (n == 0)
      break;
    got += static_cast<size_t>(n);
  }
  // A header cut off by the end of the file is as foreign as a wrong ID.
  if (got < TThumbnailHeader::Size)
    throw EThumbnailError(IdMismatch);
  TThumbnailHeader h = TThumbnailHeader::Decode(buffer.get());
  // A negative size would walk backwards for ever; an image larger than
  // its room is no entry this program wrote.
  if (!h.IdValid || h.Capacity < 0 || h.ImageSize < 0 || h.ImageSize > h.Capacity)
    throw EThumbnailError(IdMismatch);
  if (more)
    more->assign(reinterpret_cast<const char *>(buffer.get()) + TThumbnailHeader::Size,
                 std::min(got - TThumbnailHeader::Size, static_cast<size_t>(h.ImageSize)));
  return h;
}

// A returned pointer holds only until the next Mapped or Unmap. Example: with 1 000 bytes mapped,
// 312 bytes at 900 end at 1 212, so the size is read again and a file grown that far is mapped
// whole anew.
const uint8_t *TThumbnailFile::Mapped(int64_t offset, size_t count) {
  if (offset < 0)
    return nullptr;
  const auto end = static_cast<uint64_t>(offset) + count;
  if (FMap && end <= FMapSize)
    return FMap + offset;
  // The file grew since it was mapped (it never shrinks while open).
  const int64_t size = FileSize();
  if (end > static_cast<uint64_t>(size))
    return nullptr;
  Unmap();
  void *map =
      ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED | MAP_POPULATE, FHandle, 0);
  if (map == MAP_FAILED)
    return nullptr;
  FMap = static_cast<const uint8_t *>(map);
  FMapSize = static_cast<size_t>(size);
  return FMap + offset;
}

void TThumbnailFile::Unmap() {
  if (FMap)
    ::munmap(const_cast<uint8_t *>(FMap), FMapSize);
  FMap = nullptr;
  FMapSize = 0;
}

// Partial writes are continued and EINTR retried; a write of zero bytes counts as a failure
// instead of looping for ever.
void TThumbnailFile::WriteAt(int64_t offset, const void *bytes, size_t count) {
  const auto *p = static_cast<const uint8_t *>(bytes);
  size_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(FHandle, p + done, count - done,
                               static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      throw EWriteError();
    done += static_cast<size_t>(n);
  }
}

// The source's size is compared in its low 32 bits, as the header stores it, and its time must
// match exactly.
bool TThumbnailFile::Unchanged(const TThumbnailHeader &header) const {
  const TFileStamp stamp = FileStampOf(header.FileName);
  return static_cast<int32_t>(stamp.Size) == header.SourceSize && stamp.Time == header.SourceTime;
}

std::optional<int64_t> TThumbnailFile::Find(const std::string &fileName, bool checkChange,
                                            TThumbnailHeader &header, std::string *more) {
  // The header's own name must still match the indexed one, so a stale index line gives a miss
  // instead of another file's image.
  if (UseIndex) {
    const std::optional<int64_t> offset = IndexOffset(fileName);
    if (!offset)
      return std::nullopt;
    if (*offset < 0)
      throw EThumbnailError(IdMismatch);
    header = ReadHeader(*offset, more, more ? ImageReadAhead : 0);
    if (!SameText(header.FileName, fileName))
      return std::nullopt;
    if (checkChange && !Unchanged(header))
      return std::nullopt;
    return offset;
  }
  // The walk starts at 0 and steps by Size plus capacity: an entry at 0 with capacity 14 454 puts
  // the next at 14 766.
  const int64_t size = FileSize();
  int64_t pos = 0;
  while (pos < size) {
    header = ReadHeader(pos);
    if (SameText(header.FileName, fileName)) {
      if (checkChange && !Unchanged(header))
        return std::nullopt;
      // Only the matching entry's image is read, after its change check, so the walk reads headers
      // alone.
      if (more)
        header = ReadHeader(pos, more, ImageReadAhead);
      return pos;
    }
    pos += TThumbnailHeader::Size + static_cast<int64_t>(header.Capacity);
  }
  return std::nullopt;
}

// First fit on freed entries, marked by an empty name: freed capacities 9 000 then 20 000 and a
// size of 14 454 give the second.
std::optional<int64_t> TThumbnailFile::FindFree(int32_t size) {
  const int64_t fileSize = FileSize();
  int64_t pos = 0;
  while (pos < fileSize) {
    const TThumbnailHeader h = ReadHeader(pos);
    if (h.FileName.empty() && h.Capacity >= size)
      return pos;
    pos += TThumbnailHeader::Size + static_cast<int64_t>(h.Capacity);
  }
  // An entry that claims room past the end: what is appended now would lie
  // inside it, where no walk finds it.
  if (pos != fileSize)
    throw EThumbnailError(IdMismatch);
  return std::nullopt;
}

bool TThumbnailFile::Get(TBitmap32 &bitmap, const std::string &fileName, TThumbnailHeader &header) {
  std::string bmp;
  TThumbnailHeader h;
  if (!GetEncoded(bmp, fileName, h))
    return false;
  try {
    TReadOnlyMemoryStream stream(bmp);
    ReadBmpFromStream(stream, bitmap);
  } catch (const EfsError &) {
    // A damaged picture is a miss: the caller renders it again and Put
    // mends the entry.
    return false;
  }
  header = h;
  return true;
}

bool TThumbnailFile::GetEncoded(std::string &bmp, const std::string &fileName,
                                TThumbnailHeader &header) {
  CheckName(fileName);
  TThumbnailHeader h;
  const std::optional<int64_t> offset = Find(fileName, true, h, &bmp);
  if (!offset)
    return false;
  // bmp holds what ReadHeader fetched with the header, which may be only the first part of the
  // image; the rest is read here.
  size_t got = bmp.size();
  if (got < static_cast<size_t>(h.ImageSize)) {
    // An image cut off by the end of the file is not cached.
    if (*offset + TThumbnailHeader::Size + static_cast<int64_t>(h.ImageSize) > FileSize())
      return false;
    bmp.resize(static_cast<size_t>(h.ImageSize));
    while (got < bmp.size()) {
      const ssize_t n =
          ::pread(FHandle, bmp.data() + got, bmp.size() - got,
                  static_cast<off_t>(*offset + TThumbnailHeader::Size + static_cast<int64_t>(got)));
      if (n < 0 && errno == EINTR)
        continue;
      // A read error or an early end makes the lookup a miss rather than an exception.
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    if (got < bmp.size())
      return false;
  }
  header = h;
  return true;
}

void TThumbnailFile::Put(const TBitmap32 &bitmap, const TThumbnailHeader &header) {
  CheckName(header.FileName);
  TMemoryStream bmp;
  WriteBmpToStream(bitmap, bmp);
  // Header and image together must fit a 32-bit size, as ImageSize and Capacity are stored as
  // int32.
  if (bmp.Size() > INT32_MAX - TThumbnailHeader::Size)
    throw EWriteError();
  const auto n = static_cast<int32_t>(bmp.Size());

  int32_t capacity = 0;
  int64_t offset = 0;
  TThumbnailHeader found;
  // An entry whose room fits keeps its place and room: capacity 14 454 and an image of 14 000
  // bytes are rewritten in place with capacity still 14 454.
  if (const std::optional<int64_t> at = Find(header.FileName, false, found)) {
    capacity = found.Capacity;
    offset = *at;
    if (capacity < n) {
      Delete(header.FileName);
      capacity = 0;
    }
  }
  if (capacity == 0) {
    if (const std::optional<int64_t> free = FindFree(n)) {
      offset = *free;
      // FindFree gives only the offset, so the freed room's capacity, possibly above n, is read
      // again.
      capacity = ReadHeader(offset).Capacity;
    } else {
      offset = FileSize();
      capacity = n;
    }
  }

  // The source stamp is taken from disk now, replacing the caller's SourceSize and SourceTime.
  const TFileStamp stamp = FileStampOf(header.FileName);
  TThumbnailHeader h = header;
  h.ImageSize = n;
  h.Capacity = capacity;
  h.SourceSize = static_cast<int32_t>(stamp.Size);
  h.SourceTime = stamp.Time;
  // Header and image go out in one write; the index learns the offset only after it.
  std::string entry(TThumbnailHeader::Size, '\0');
  h.Encode(reinterpret_cast<uint8_t *>(entry.data()));
  entry += bmp.Bytes();
  WriteAt(offset, entry.data(), entry.size());
  if (UseIndex)
    IndexSet(header.FileName, offset);
}

bool TThumbnailFile::Delete(const std::string &fileName) {
  CheckName(fileName);
  TThumbnailHeader h;
  const std::optional<int64_t> offset = Find(fileName, false, h);
  if (!offset)
    return false;
  // Image size and name go; the capacity stays so that a later Put can
  // take the room.
  const uint8_t zeros[TThumbnailHeader::NameBytes] = {};
  // Walks still step over the freed entry by its capacity, and its empty name is what FindFree
  // looks for.
  WriteAt(*offset + 4, zeros, 4);
  WriteAt(*offset + 12, zeros, sizeof zeros);
  if (UseIndex)
    IndexRemove(fileName);
  return true;
}

bool TThumbnailFile::Rename(const std::string &oldName, const std::string &newName) {
  // The whole 257-byte field is rewritten, so the zeros after a shorter name also clear the tail
  // of a longer old one.
  CheckName(newName);
  TThumbnailHeader h;
  const std::optional<int64_t> offset = Find(oldName, false, h);
  if (!offset)
    return false;
  uint8_t name[TThumbnailHeader::NameBytes] = {};
  std::memcpy(name, newName.data(), newName.size());
  WriteAt(*offset + 12, name, sizeof name);
  if (UseIndex) {
    IndexRemove(oldName);
    IndexSet(newName, *offset);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Index

int TThumbnailFile::IndexFind(const std::string &name) {
  // Lines are entered from last to first so that, for a name on several lines, the first line
  // wins; keys match exactly, without the header's case folding.
  if (!FIndexLinesValid) {
    FIndexLines.clear();
    for (int i = static_cast<int>(FIndex.size()) - 1; i >= 0; --i)
      FIndexLines[std::string(IndexName(FIndex[static_cast<size_t>(i)]))] = i;
    FIndexLinesValid = true;
  }
  const auto it = FIndexLines.find(name);
  return it == FIndexLines.end() ? -1 : it->second;
}

std::optional<int64_t> TThumbnailFile::IndexOffset(const std::string &name) {
  const int line = IndexFind(name);
  if (line < 0)
    return std::nullopt;
  const std::string &text = FIndex[static_cast<size_t>(line)];
  // The offset is the text after the last comma, at most 10 characters: "a.fsd,14766" gives 14766.
  return StrToInt(std::string_view(text).substr(text.rfind(',') + 1, 10));
}

void TThumbnailFile::IndexSet(const std::string &name, int64_t offset) {
  std::string line = name + "," + std::to_string(offset);
  // IndexFind makes the map valid first, so adding the new line's number keeps it complete without
  // a rebuild.
  const int found = IndexFind(name);
  if (found >= 0) {
    FIndex[static_cast<size_t>(found)] = std::move(line);
  } else {
    FIndex.push_back(std::move(line));
    FIndexLines.emplace(name, static_cast<int>(FIndex.size()) - 1);
  }
  FIndexChanged = true;
}

void TThumbnailFile::IndexRemove(const std::string &name) {
  const int found = IndexFind(name);
  if (found < 0)
    return;
  // Erasing shifts every later line up one place, so the map is dropped rather than patched and
  // rebuilt on the next lookup.
  FIndex.erase(FIndex.begin() + found);
  FIndexLinesValid = false;
  FIndexChanged = true;
}
