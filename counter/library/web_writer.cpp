/*
 * Writes the web library's pages into the folder, each through a replacing file that goes in place
 * only when committed, either alone or with the output batch. Each written name is kept folded, so
 * that removeStalePages, called after every write, spares it. A split directory's parts go one
 * after another into a single spool file, with each part's name, offset and size noted.
 * partsCounted then reads each part back, fills in its count and listed note with withPartCount,
 * writes it as an ordinary page and drops the spool.
 */
#include "counter/library/web_writer.h"

#include <cerrno>
#include <utility>

#include "counter/error_table.h"
#include "counter/library/atom_feed.h"
#include "platform/dos_file.h"
#include "platform/folders.h"
#include "platform/system_error.h"

namespace counter {

WebLibraryWriter::WebLibraryWriter(const platform::DosDrives& drives, std::string folder,
                                   platform::OutputBatch* outputs)
    : drives_(drives), outputs_(outputs), folder_(std::move(folder)) {
  // Trailing separators go so that pathOf's "\\" join never doubles one; "C:\WEB\" becomes
  // "C:\WEB". Stopping at one character keeps a lone "\" root.
  while (folder_.size() > 1 && (folder_.back() == '\\' || folder_.back() == '/'))
    folder_.pop_back();
  if (auto made = platform::ensureFolder(drives_, folder_); !made)
    failOnFile(drives_, kErrOpening, "cannot make web folder", folder_, made.error(),
               "the web library of TALLIX.INI");
}

std::string WebLibraryWriter::pathOf(std::string_view name) const {
  return folder_ + "\\" + std::string(name);
}

void WebLibraryWriter::write(const WebPage& p) {
  std::string path = pathOf(p.name);
  auto file = platform::DosFile::openReplacing(drives_, path, platform::OpenMode::WriteBinary);
  if (!file) failOnFile(drives_, kErrOpening, "cannot write web page", path, file.error());
  if (!file->write(p.html) || !file->flush())
    failOnFile(drives_, kErrWriting, "cannot write web page", path, file->error());
  if (!platform::commitOutput(*file, outputs_))
    failOnFile(drives_, kErrClosing, "cannot close web page", path, file->error());
  // Recorded only once the page is committed, since every failure before this ends the run. The
  // folded form lets removeStalePages match a name in any case.
  written_.insert(platform::foldDosName(p.name));
}

bool isGeneratedPage(std::string_view start) {
  // With no "</head>" in the bytes read, find gives npos and substr keeps them all, so the mark is
  // sought through all of them.
  size_t head = start.find("</head>");
  return start.substr(0, head).find(kGeneratorMark) != std::string_view::npos;
}

bool isGeneratedFeed(std::string_view start) {
  size_t entries = start.find("<entry>");
  return start.substr(0, entries).find(kFeedGeneratorMark) != std::string_view::npos;
}

void WebLibraryWriter::partAwaitingCount(const WebPage& part) {
  std::string path = pathOf(part.name);
  // The first part of a series opens the spool at that part's own path, and offsets count from 0
  // again.
  if (!spool_) {
    // Never closed: it takes no page's place, and goes when dropped.
    auto file = platform::DosFile::openReplacing(drives_, path, platform::OpenMode::WriteBinary);
    if (!file) failOnFile(drives_, kErrOpening, "cannot write web page", path, file.error());
    spool_.emplace(std::move(*file));
    spoolSize_ = 0;
  }
  if (!spool_->write(part.html) || !spool_->flush())
    failOnFile(drives_, kErrWriting, "cannot write web page", path, spool_->error());
  // Each part's offset is the spool's size before it: parts of 300 and 200 bytes lie at 0 and 300.
  awaiting_.push_back({part.name, spoolSize_, part.html.size()});
  spoolSize_ += static_cast<int64_t>(part.html.size());
}

void WebLibraryWriter::partsCounted(int parts, std::string_view listedNote) {
  for (const Awaiting& part : awaiting_) {
    std::string html(part.size, '\0');
    size_t got = 0;
    // readAt may give fewer bytes than asked, so reading goes on until the part is whole; 0 stops
    // it. A short part fails the run with the spool's error, or EIO when no read failed and the
    // spool simply ended early.
    while (got < part.size) {
      size_t n = spool_->readAt(part.offset + static_cast<int64_t>(got), html.data() + got,
                                part.size - got);
      if (n == 0) break;
      got += n;
    }
    if (got < part.size) {
      std::string path = pathOf(part.name);
      failOnFile(drives_, kErrReading, "cannot read back web page", path,
                 spool_->readFailed() ? spool_->error() : platform::SystemError{EIO, path});
    }
    write({part.name, withPartCount(std::move(html), parts, listedNote)});
  }
  awaiting_.clear();
  // Dropping the never-closed spool removes it, and the next series opens a fresh one.
  spool_.reset();
}

void WebLibraryWriter::removeStalePages() {
  auto names = platform::listFiles(drives_, folder_);
  if (!names) failOnFile(drives_, kErrOpening, "cannot list web folder", folder_, names.error());
  for (const std::string& name : *names) {
    // Names outside the library and pages this run wrote are left alone.
    if (!isLibraryPageName(name) || written_.count(platform::foldDosName(name))) continue;
    // A page of the sysop's own may carry one of our names: only what this
    // program wrote goes. One that will not go is no reason to fail the run.
    std::string path = folder_ + "\\" + name;
    auto file = platform::DosFile::open(drives_, path, platform::OpenMode::ReadBinary);
    // A file that cannot be opened is skipped.
    if (!file) continue;
    char start[512];
    size_t got = file->read(start, sizeof start);
    file->close();
    std::string_view begins(start, got);
    // The feed carries its own mark, looked for before its first entry.
    bool feed = platform::foldDosName(name) == platform::foldDosName(kFeedName);
    if (feed ? isGeneratedFeed(begins) : isGeneratedPage(begins))
      platform::deleteFile(drives_, path);
  }
}

}  // namespace counter
