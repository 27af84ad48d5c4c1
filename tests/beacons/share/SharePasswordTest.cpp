// The password file used where no keyring is at hand: only the user can read
// it, from the moment it exists, and an empty password removes it.

#include "SharePassword.h"
#include "ShareSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace beacons;

TEST(SharePassword, KeptInAFileOnlyTheUserCanReadAndRemovedWhenEmptied) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Beacons/mqtt-password"));
    QString error;
    ASSERT_TRUE(writeSharePasswordFile(QStringLiteral("s3cret pass"), &error, path))
        << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readSharePasswordFile(path), QStringLiteral("s3cret pass"));
    // Replaced whole, still private.
    ASSERT_TRUE(writeSharePasswordFile(QStringLiteral("other"), &error, path));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(readSharePasswordFile(path), QStringLiteral("other"));
    ASSERT_TRUE(writeSharePasswordFile(QString(), &error, path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(readSharePasswordFile(path).isEmpty());
}

TEST(ShareSettings, BrokerAddressesAreReadOrRefusedWithAReason) {
    const struct {
        const char* url;
        bool ok;
        bool tls;
        int port;
        const char* user;
        const char* password;
    } rows[] = {
        {"mqtt://broker.example", true, false, 1883, "", ""},
        {"mqtts://broker.example", true, true, 8883, "", ""},
        {"mqtt://ann:p%40ss@127.0.0.1:1884", true, false, 1884, "ann", "p@ss"},
        {"mqtts://[::1]:8884?cafile=/etc/ca.pem", true, true, 8884, "", ""},
        {"http://broker.example", false, false, 0, "", ""},
        {"broker.example:1883", false, false, 0, "", ""},
        {"mqtt://", false, false, 0, "", ""},
        {"mqtt://host/path", false, false, 0, "", ""},
        {"", false, false, 0, "", ""},
    };
    for (const auto& row : rows) {
        const BrokerAddress a = parseBrokerUrl(QString::fromLatin1(row.url));
        EXPECT_EQ(a.ok, row.ok) << row.url;
        if (!row.ok) {
            EXPECT_FALSE(a.error.isEmpty()) << row.url;
            continue;
        }
        EXPECT_EQ(a.tls, row.tls) << row.url;
        EXPECT_EQ(a.port, row.port) << row.url;
        EXPECT_EQ(a.user, QString::fromLatin1(row.user)) << row.url;
        EXPECT_EQ(a.password, QString::fromLatin1(row.password)) << row.url;
        EXPECT_FALSE(a.display().contains(QLatin1String("@"))) << "no password shown";
    }
    EXPECT_EQ(parseBrokerUrl(QStringLiteral("mqtts://[::1]:8884?cafile=/etc/ca.pem")).caFile,
              QStringLiteral("/etc/ca.pem"));
}
