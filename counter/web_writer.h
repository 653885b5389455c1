// Puts the web library's pages (web_pages.h) and its feed in the folder that
// TALLIX.INI names. Each page replaces its old file only when whole; at the
// end the library's pages that this run did not write are removed, but only
// those an earlier run wrote (kGeneratorMark in their head): a page of the
// sysop's own under one of our names stays. Only the library's names are
// ever written. Failures end the run (RunError 2, 11 or 4).
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "counter/web_pages.h"
#include "platform/dos_drives.h"
#include "platform/output_batch.h"

namespace counter {

// Whether a file that starts so is a page this program wrote.
bool isGeneratedPage(std::string_view start);

class WebLibraryWriter {
 public:
  // Pages go in with `outputs` when given, else each on its own.
  WebLibraryWriter(const platform::DosDrives& drives, std::string folder,
                   platform::OutputBatch* outputs = nullptr);
  void write(const WebPage& page);
  // The written pages `names` rewritten with their number of parts.
  void fillPartCount(const std::vector<std::string>& names, int parts);
  void removeStalePages();

 private:
  const platform::DosDrives& drives_;
  platform::OutputBatch* outputs_;
  std::string folder_;
  std::set<std::string> written_;  // folded names
};

}  // namespace counter
