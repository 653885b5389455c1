// Puts the web library's pages (web_pages.h) and its feed in the folder that
// TALLIX.INI names. Each page replaces its old file only when whole; at the
// end the library's pages that this run did not write are removed, but only
// those an earlier run wrote (kGeneratorMark in their head): a page of the
// sysop's own under one of our names stays. Only the library's names are
// ever written. Failures end the run (RunError 2, 11 or 4).
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "counter/library/web_pages.h"
#include "platform/dos_drives.h"
#include "platform/dos_file.h"
#include "platform/output_batch.h"

namespace counter {

// Whether a file that starts so is a page, or the feed, this program wrote.
bool isGeneratedPage(std::string_view start);
bool isGeneratedFeed(std::string_view start);

// The pages go in as the stream makes them (a PageSink). The parts of a
// split directory come before their number is known: they wait, in order,
// in one temporary file of ours beside them (a replacing file never closed,
// so never put in place, and removed when dropped); once the number comes,
// each goes out from there, one at a time, with it filled in. No page is
// read back once handed over: the batch puts them all in place together.
class WebLibraryWriter : public PageSink {
 public:
  // Pages go in with `outputs` when given, else each on its own.
  WebLibraryWriter(const platform::DosDrives& drives, std::string folder,
                   platform::OutputBatch* outputs = nullptr);
  void write(const WebPage& page);
  void page(const WebPage& page) override { write(page); }
  void partAwaitingCount(const WebPage& part) override;
  void partsCounted(int parts, std::string_view listedNote) override;
  void removeStalePages();

 private:
  std::string pathOf(std::string_view name) const;

  const platform::DosDrives& drives_;
  platform::OutputBatch* outputs_;
  std::string folder_;
  std::set<std::string> written_;  // folded names
  // The parts awaiting their count, and where each lies in the spool.
  struct Awaiting {
    std::string name;
    int64_t offset = 0;
    size_t size = 0;
  };
  std::optional<platform::DosFile> spool_;
  int64_t spoolSize_ = 0;
  std::vector<Awaiting> awaiting_;
};

}  // namespace counter
