// The desktop entry and the MIME type, as `cmake --install` puts them.
#include <QFile>
#include <QMimeDatabase>
#include <QTest>

namespace {

// Tests an installed tree whose prefix is compiled in. Qt Test runs initTestCase() before the
// other slots, and there the XDG variables are narrowed to that tree, so the MIME lookup reads the
// installed package. The desktop entry is parsed directly from its file by DesktopEntry(), without
// any desktop service.
const QString kPrefix = QStringLiteral(BREVOX_INSTALL_PREFIX);

// Key=value lines of the [Desktop Entry] group.
QMap<QString, QString> DesktopEntry(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
  QMap<QString, QString> entry;
  bool in_group = false;
  // A group header switches in_group on or off for the lines after it, so keys of other groups are
  // left out. Splitting at the first '=' keeps later ones in the value: "Exec=a b=c" gives "a
  // b=c". A repeated key keeps its last value.
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.startsWith(QLatin1Char('['))) in_group = line == QLatin1String("[Desktop Entry]");
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (in_group && equals > 0) entry.insert(line.left(equals), line.mid(equals + 1));
  }
  return entry;
}

}  // namespace

class DesktopEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void bvxFilesHaveTheirType_data();
  void bvxFilesHaveTheirType();
  void entryOpensOneFile();
};

void DesktopEntryTest::initTestCase() {
  // Only the installed MIME package: no system database, no user one.
  qputenv("XDG_DATA_DIRS", (kPrefix + "/share").toUtf8());
  // With this variable unset, Qt would fall back to the user's own data directory.
  qputenv("XDG_DATA_HOME", (kPrefix + "/no-user-data").toUtf8());
  QVERIFY(QFile::exists(kPrefix + "/bin/brevox"));
  QVERIFY(QFile::exists(kPrefix + "/share/mime/packages/brevox.xml"));
}

void DesktopEntryTest::bvxFilesHaveTheirType_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<bool>("brevox");
  QTest::newRow("lower case") << "report.txt.bvx" << true;
  QTest::newRow("upper case") << "REPORT.BVX" << true;
  QTest::newRow("other") << "report.txt" << false;
}

void DesktopEntryTest::bvxFilesHaveTheirType() {
  QFETCH(QString, file);
  QFETCH(bool, brevox);
  // MatchExtension looks at the name alone, so the rows need no real files.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension);
  QCOMPARE(type.name() == QLatin1String("application/x-brevox"), brevox);
  if (brevox) QCOMPARE(type.comment(), QStringLiteral("Brevox compressed file"));
}

void DesktopEntryTest::entryOpensOneFile() {
  const auto entry = DesktopEntry(kPrefix + "/share/applications/brevox.desktop");
  QCOMPARE(entry.value("Type"), QStringLiteral("Application"));
  QCOMPARE(entry.value("Name"), QStringLiteral("Brevox"));
  // One path per start: a dropped file or an opened .bvx runs command-line
  // mode with it.
  QCOMPARE(entry.value("Exec").split(QLatin1Char(' ')), QStringList({"brevox", "%f"}));
  QCOMPARE(entry.value("Terminal"), QStringLiteral("false"));
  // A list ending in ';' splits into a last empty element, which contains() tolerates.
  QVERIFY(entry.value("MimeType").split(QLatin1Char(';')).contains("application/x-brevox"));
}

QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "desktop_entry_test.moc"
