#include "counter/web_writer.h"

#include <utility>

#include "counter/error_table.h"
#include "platform/dos_file.h"
#include "platform/folders.h"
#include "platform/system_error.h"

namespace counter {

WebLibraryWriter::WebLibraryWriter(const platform::DosDrives& drives, std::string folder,
                                   platform::OutputBatch* outputs)
    : drives_(drives), outputs_(outputs), folder_(std::move(folder)) {
  while (folder_.size() > 1 && (folder_.back() == '\\' || folder_.back() == '/'))
    folder_.pop_back();
  if (auto made = platform::ensureFolder(drives_, folder_); !made)
    failOnFile(drives_, kErrOpening, "cannot make web folder", folder_, made.error(),
               "the web library of TALLIX.INI");
}

void WebLibraryWriter::write(const WebPage& p) {
  auto file = platform::DosFile::openReplacing(drives_, folder_ + "\\" + p.name,
                                               platform::OpenMode::WriteBinary);
  std::string path = folder_ + "\\" + p.name;
  if (!file) failOnFile(drives_, kErrOpening, "cannot write web page", path, file.error());
  if (!file->write(p.html) || !file->flush())
    failOnFile(drives_, kErrWriting, "cannot write web page", path, file->error());
  if (!platform::commitOutput(*file, outputs_))
    failOnFile(drives_, kErrClosing, "cannot close web page", path, file->error());
  written_.insert(platform::foldDosName(p.name));
}

bool isGeneratedPage(std::string_view start) {
  size_t head = start.find("</head>");
  return start.substr(0, head).find(kGeneratorMark) != std::string_view::npos;
}

void WebLibraryWriter::fillPartCount(const std::vector<std::string>& names, int parts) {
  // The parts wait in the run's batch: in place first, so that they can be
  // read back (a failure among them is the run's, reported at its next
  // close; the read below then fails as well).
  if (outputs_) outputs_->commit();
  for (const std::string& name : names) {
    std::string path = folder_ + "\\" + name;
    auto file = platform::DosFile::open(drives_, path, platform::OpenMode::ReadBinary);
    if (!file) failOnFile(drives_, kErrOpening, "cannot read back web page", path, file.error());
    std::string html;
    char buffer[65536];
    while (size_t got = file->read(buffer, sizeof buffer)) html.append(buffer, got);
    if (file->readFailed())
      failOnFile(drives_, kErrReading, "cannot read back web page", path, file->error());
    file->close();
    write({name, withPartCount(std::move(html), parts)});
  }
}

void WebLibraryWriter::removeStalePages() {
  auto names = platform::listFiles(drives_, folder_);
  if (!names) failOnFile(drives_, kErrOpening, "cannot list web folder", folder_, names.error());
  for (const std::string& name : *names) {
    if (!isLibraryPageName(name) || written_.count(platform::foldDosName(name))) continue;
    // A page of the sysop's own may carry one of our names: only what this
    // program wrote goes. One that will not go is no reason to fail the run.
    std::string path = folder_ + "\\" + name;
    auto file = platform::DosFile::open(drives_, path, platform::OpenMode::ReadBinary);
    if (!file) continue;
    char start[512];
    size_t got = file->read(start, sizeof start);
    file->close();
    if (isGeneratedPage(std::string_view(start, got))) platform::deleteFile(drives_, path);
  }
}

}  // namespace counter
