// Whole-file outputs on a disk that fills.
#include "host/rtl/OwnerFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

namespace {

// Files of this process may not grow beyond ABytes while it lives: a write past it fails as on a full disk.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t ABytes) {
    getrlimit(RLIMIT_FSIZE, &FSaved);
    FSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FSaved;
    limit.rlim_cur = ABytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &FSaved);
    std::signal(SIGXFSZ, FSignal);
  }

private:
  rlimit FSaved{};
  void (*FSignal)(int) = nullptr;
};

QByteArray Read(const QString& APath) {
  QFile file(APath);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

}  // namespace

// An output smaller than the file's buffer is written when it is committed: a disk that is full by then
// fails the commit, and the file it would have replaced stays as it was, with nothing new beside it.
TEST(WholeFileOutput, AWriteThatFailsAtTheCommitLeavesNothingBehind)
{
  QTemporaryDir dir;
  const QString kept = dir.filePath(QStringLiteral("kept.csv"));
  const QString fresh = dir.filePath(QStringLiteral("fresh.csv"));
  const QString source = dir.filePath(QStringLiteral("source.pdf"));
  QString error;
  ASSERT_TRUE(WriteWholeFile(kept, "old", error)) << error.toStdString();
  ASSERT_TRUE(WriteWholeFile(source, QByteArray(4096, 's'), error)) << error.toStdString();
  {
    const TFileSizeLimit full(1024);
    for (const QString& target : {kept, fresh}) {
      error.clear();
      EXPECT_FALSE(WriteWholeFile(target, QByteArray(4096, 'x'), error)) << target.toStdString();
      EXPECT_FALSE(error.isEmpty());
      error.clear();
      EXPECT_FALSE(CopyToWholeFile(source, target, error)) << target.toStdString();
      EXPECT_FALSE(error.isEmpty());
    }
    // Below the limit the same path succeeds.
    EXPECT_TRUE(WriteWholeFile(fresh, "small", error)) << error.toStdString();
  }
  EXPECT_EQ(Read(kept), "old");
  EXPECT_EQ(Read(fresh), "small");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
            QStringList({QStringLiteral("fresh.csv"), QStringLiteral("kept.csv"), QStringLiteral("source.pdf")}));
}
