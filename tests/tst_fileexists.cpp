/*
 * Checks that FileExists is false for an empty path, a missing file and a path holding an embedded
 * NUL character, and true once the file has been written and closed.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/fileexists.h"

class TestFileExists : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fileExists();
};

void TestFileExists::fileExists()
{
    QTemporaryDir dir;
    QVERIFY(!FileExists(""));
    QVERIFY(!FileExists(dir.filePath("missing")));
    QVERIFY(!FileExists(QString::fromLatin1("bad\0path", 8)));
    QFile file(dir.filePath("present"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(FileExists(dir.filePath("present")));
}

QTEST_GUILESS_MAIN(TestFileExists)
#include "tst_fileexists.moc"
