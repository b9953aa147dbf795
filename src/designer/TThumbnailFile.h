#pragma once

#include "base/fsError.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class TBitmap32;

class EThumbnailError : public EfsError {
public:
  using EfsError::EfsError;
};

// The 312 bytes in front of every entry of thumbnails.tbn.
struct TThumbnailHeader {
  static constexpr int Size = 312;
  static constexpr int NameBytes = 257; // a name of at most 256 bytes and its zero

  bool IdValid = false; // "***" and a zero byte
  int32_t ImageSize = 0;
  int32_t Capacity = 0;
  std::string FileName;
  int32_t SourceSize = 0;
  double SourceTime = 0; // days since 30 December 1899, local time
  double PageWidth = 0;
  double PageHeight = 0;
  std::array<uint8_t, 8> Reserved{};

  static TThumbnailHeader Decode(const uint8_t *bytes);
  // The name is written as it is; callers check its length first.
  void Encode(uint8_t *bytes) const;
};

// The per-user thumbnail cache: thumbnails.tbn, a run of entries (header and
// BMP image) that only grows or reuses freed space, and thumbnails.lst, a
// CR LF text index of "name,offset" lines. Names are UTF-8 bytes; headers
// compare them without case (ASCII letters), the index exactly.
class TThumbnailFile {
public:
  static constexpr int MaxNameLength = 256;

  TThumbnailFile() = default;
  ~TThumbnailFile();
  TThumbnailFile(const TThumbnailFile &) = delete;
  TThumbnailFile &operator=(const TThumbnailFile &) = delete;

  void SetFolder(const std::string &folder);
  const std::string &TbnFileName() const { return FTbnFileName; }
  const std::string &LstFileName() const { return FLstFileName; }

  // Set before Open.
  bool UseIndex = false;

  // Creates a missing thumbnails.tbn; holds it locked against every other
  // opener until Close.
  void Open();
  void Close();
  bool IsOpen() const { return FHandle >= 0; }

  // With the change check: false when the source changed since the entry
  // was written (bitmap may then hold anything). Raises "File <name> not found" for a vanished
  // source.
  bool Get(TBitmap32 &bitmap, const std::string &fileName, TThumbnailHeader &header);
  // The same without decoding: the entry's BMP bytes.
  bool GetEncoded(std::string &bmp, const std::string &fileName, TThumbnailHeader &header);
  // Header gives the name, the page size and the reserved bytes.
  void Put(const TBitmap32 &bitmap, const TThumbnailHeader &header);
  bool Delete(const std::string &fileName);
  bool Rename(const std::string &oldName, const std::string &newName);
  // Deletes both files; for a closed cache.
  void ClearFiles();

  // Whether a name can be stored at all: the browser renders thumbnails of
  // other names each time instead of failing on them.
  static bool Cacheable(const std::string &fileName);

  // The index as it stands (for tests and the command line).
  const std::vector<std::string> &IndexLines() const { return FIndex; }

private:
  void CheckName(const std::string &fileName) const;
  int64_t FileSize() const;
  // The header at offset; raises the ID message when there is none.
  TThumbnailHeader ReadHeader(int64_t offset, std::string *more = nullptr, size_t moreBytes = 0);
  void WriteAt(int64_t offset, const void *bytes, size_t count);
  // The file's bytes at offset, read through a mapping of the file; null
  // when they lie past its end or it cannot be mapped.
  const uint8_t *Mapped(int64_t offset, size_t count);
  void Unmap();
  std::optional<int64_t> Find(const std::string &fileName, bool checkChange,
                              TThumbnailHeader &header, std::string *more = nullptr);
  std::optional<int64_t> FindFree(int32_t size);
  bool Unchanged(const TThumbnailHeader &header) const;

  int IndexFind(const std::string &name);
  std::optional<int64_t> IndexOffset(const std::string &name);
  void IndexSet(const std::string &name, int64_t offset);
  void IndexRemove(const std::string &name);

  std::string FTbnFileName;
  std::string FLstFileName;
  int FHandle = -1;
  // Lookups read through it: no copy of the image through the kernel.
  const uint8_t *FMap = nullptr;
  size_t FMapSize = 0;
  std::vector<std::string> FIndex;
  // First line of each name; rebuilt after a removal shifted the lines.
  std::unordered_map<std::string, int> FIndexLines;
  bool FIndexLinesValid = false;
  bool FIndexChanged = false;
};
