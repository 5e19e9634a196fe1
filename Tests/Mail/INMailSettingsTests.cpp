/*
 * Table tests of INMailSettings::read against a parameter map and an in-memory password store.
 * read returns false as soon as a required value is missing or invalid. A password left in clear
 * in the parameters is moved into the store, but stays in place when the store refuses it. Each
 * case starts from a complete baseline map and applies its own changes.
 */
#include "Mail/INMailSettings.h"

#include "Mail/MailSenderTestSupport.h"

#include <gtest/gtest.h>

using namespace MailTest;

namespace {

// The baseline has authentication on, for a user whose password the tests put in the store under
// the "user@server" key.
QVariantMap completeSettings()
{
    return { { "INMailSMTPHost", "mail.example.com" },
             { "INMailSMTPPort", 587 },
             { "INMailUseTLS", true },
             { "INMailUseAuth", true },
             { "INMailUsername", "jane" },
             { "INMailFromName", "Acme Ltd" },
             { "INMailFromEmail", "office@acme.example" } };
}

} // namespace

TEST(INMailSettings, Read_StopsAtTheFirstGap)
{
    struct Case
    {
        const char *name;
        QVariantMap changes; // an invalid QVariant removes the key
        bool complete;
    };
    // The cases show the rules read applies: a blank host fails, and ports 0 and 70000 fail while
    // 587 and the text "465" pass. With authentication on, the user needs a stored password:
    // "john" fails because only the baseline user has one. With authentication off, no user name
    // is needed. Missing TLS and authentication flags read as off, so a leftover user name is then
    // ignored.
    const Case cases[] = {
        { "complete", {}, true },
        { "no host", { { "INMailSMTPHost", QVariant() } }, false },
        { "blank host", { { "INMailSMTPHost", "  " } }, false },
        { "empty sender name", { { "INMailFromName", "" } }, false },
        { "no sender address", { { "INMailFromEmail", QVariant() } }, false },
        { "no port", { { "INMailSMTPPort", QVariant() } }, false },
        { "port 0", { { "INMailSMTPPort", 0 } }, false },
        { "port past 65535", { { "INMailSMTPPort", 70000 } }, false },
        { "port as text", { { "INMailSMTPPort", "465" } }, true },
        { "authentication without user name", { { "INMailUsername", "" } }, false },
        { "authentication without password", { { "INMailUsername", "john" } }, false },
        { "no authentication, no user name", { { "INMailUseAuth", false }, { "INMailUsername", QVariant() } }, true },
        { "TLS and authentication missing read as off",
          { { "INMailUseAuth", QVariant() }, { "INMailUseTLS", QVariant() } },
          true },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        MapParams params;
        params.values = completeSettings();
        // An invalid QVariant removes the key, and any other value overrides it. Keys absent from
        // the baseline are simply added.
        for (auto change = test.changes.begin(); change != test.changes.end(); ++change) {
            if (change.value().isValid())
                params.values.insert(change.key(), change.value());
            else
                params.values.remove(change.key());
        }
        MemoryPasswordStore passwords;
        // The key has the form "user@server", matching how MemoryPasswordStore looks passwords up.
        passwords.passwords.insert("jane@mail.example.com", "secret");
        INMailSettings settings;
        EXPECT_EQ(settings.read(params, passwords), test.complete);
    }
}

TEST(INMailSettings, Read_TakesTheValuesAndThePasswordFromTheStore)
{
    MapParams params;
    params.values = completeSettings();
    MemoryPasswordStore passwords;
    passwords.passwords.insert("jane@mail.example.com", "secret");
    INMailSettings settings;
    ASSERT_TRUE(settings.read(params, passwords));
    EXPECT_EQ(settings.host, "mail.example.com");
    EXPECT_EQ(settings.port, 587);
    EXPECT_TRUE(settings.useTLS);
    EXPECT_TRUE(settings.useAuth);
    EXPECT_EQ(settings.username, "jane");
    EXPECT_EQ(settings.password, "secret");
    EXPECT_EQ(settings.fromName, "Acme Ltd");
    EXPECT_EQ(settings.fromEmail, "office@acme.example");
}

TEST(INMailSettings, PasswordInClearInTheDatabase_MovesIntoTheStore)
{
    MapParams params;
    params.values = completeSettings();
    params.values.insert("INMailUsePassword", "old secret");
    MemoryPasswordStore passwords;
    INMailSettings settings;
    // read succeeds with an empty store because the clear-text parameter supplies the password.
    ASSERT_TRUE(settings.read(params, passwords));
    EXPECT_EQ(settings.password, "old secret");
    EXPECT_EQ(passwords.passwords.value("jane@mail.example.com"), "old secret");
    EXPECT_TRUE(params.values.value("INMailUsePassword").isNull());

    // A store that cannot keep it leaves it where it was, and the send still has it.
    MapParams stuck;
    stuck.values = completeSettings();
    stuck.values.insert("INMailUsePassword", "old secret");
    MemoryPasswordStore locked;
    // With refuses set, setPassword fails. read still succeeds with the old password, and the
    // parameter keeps its value.
    locked.refuses = true;
    ASSERT_TRUE(settings.read(stuck, locked));
    EXPECT_EQ(settings.password, "old secret");
    EXPECT_EQ(stuck.values.value("INMailUsePassword"), "old secret");
}
