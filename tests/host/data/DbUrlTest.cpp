#include "host/data/DbUrl.h"
#include "host/rtl/Exceptions.h"

#include <gtest/gtest.h>

namespace {
TEST(DbUrlTest, ReadsEachKindAndNeverShowsThePassword)
{
    const TDbUrl pg = TDbUrl::Parse("postgresql://nwm:s3cr%40t@db.example:5433/sales?host=/tmp/sock");
    EXPECT_EQ(pg.Kind(), TDbUrl::ukPostgreSQL);
    EXPECT_EQ(pg.User(), QStringLiteral("nwm"));
    EXPECT_EQ(pg.Password(), QStringLiteral("s3cr@t"));
    EXPECT_EQ(pg.Host(), QStringLiteral("db.example"));
    EXPECT_EQ(pg.Port(), 5433);
    EXPECT_EQ(pg.DatabaseName(), QStringLiteral("sales"));
    EXPECT_EQ(pg.SocketDir(), QStringLiteral("/tmp/sock"));
    EXPECT_FALSE(pg.ToDisplayString().contains("s3cr"));
    EXPECT_EQ(TDbUrl::Parse(pg.ToString()).Password(), QStringLiteral("s3cr@t"));

    EXPECT_EQ(TDbUrl::Parse("sqlite::memory:").Kind(), TDbUrl::ukSQLiteMemory);
    const TDbUrl file = TDbUrl::Parse("sqlite:/data/nwm.db");
    EXPECT_EQ(file.Kind(), TDbUrl::ukSQLiteFile);
    EXPECT_EQ(file.FileName(), QStringLiteral("/data/nwm.db"));
}

TEST(DbUrlTest, RefusesWhatItCannotReadWithoutShowingThePassword)
{
    // Mistyped ones too: a scheme without "//", a missing ":", a stray space, a password holding "@" or "/".
    for (const char* url : {"mysql://a:hunter2@h/db", "postgresql://a:hunter2@h", "sqlite:", "",
                            "postgres:/a:hunter2@h/db", "postgresql//a:hunter2@h/db", "postgresq://a:hunter2@h/db",
                            "postgresql://a:hun ter2@h/db x", "postgres:a:hu@nter2@h/db", "pg://a:hunter2/x@h/db"}) {
        try {
            TDbUrl::Parse(url);
            ADD_FAILURE() << "accepted " << url;
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().contains("hunter2")) << e.what();
        }
    }
}

// TLS settings travel in the URL's query (or come from libpq's environment); they survive the round trip.
TEST(DbUrlTest, KeepsTlsOptions)
{
    const TDbUrl pg = TDbUrl::Parse("postgresql://nwm@db:5432/sales?sslmode=verify-full&sslrootcert=/etc/ca.pem");
    EXPECT_EQ(pg.ConnectOptions(), QStringLiteral("sslmode=verify-full;sslrootcert=/etc/ca.pem"));
    EXPECT_EQ(TDbUrl::Parse(pg.ToString()).ConnectOptions(), pg.ConnectOptions());
    EXPECT_TRUE(TDbUrl::Parse("postgresql://nwm@db:5432/sales").ConnectOptions().isEmpty());
}

// The client library's own query items: a socket folder as "host" and the "port" (also without an address).
TEST(DbUrlTest, TakesTheClientLibrarysHostAndPortItems)
{
    const TDbUrl socket = TDbUrl::Parse("postgresql://postgres@/nwm?host=/run/postgresql&port=55432");
    EXPECT_EQ(socket.SocketDir(), QStringLiteral("/run/postgresql"));
    EXPECT_EQ(socket.Port(), 55432);
    EXPECT_EQ(socket.DatabaseName(), QStringLiteral("nwm"));
    EXPECT_EQ(TDbUrl::Parse(socket.ToString()).Port(), 55432);
    EXPECT_EQ(TDbUrl::Parse("postgresql://postgres@db:5433/nwm?port=6000").Port(), 6000);
    for (const char* url : {"postgresql://postgres@/nwm?port=x", "postgresql://postgres@/nwm?port=0", "postgresql://postgres@/nwm?port=70000"})
        EXPECT_THROW(TDbUrl::Parse(url), Exception) << url;
}
}
