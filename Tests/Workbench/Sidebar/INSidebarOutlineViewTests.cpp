#include "Workbench/Sidebar/INSidebarOutlineView.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Workbench/Sidebar/INSidebarTreeModel.h"

#include <QFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The expansions an outline keeps in the user defaults' file, read back as the application's next run
// reads them: from a copy of the file no settings object of this process has read.
class INSidebarOutlineViewTest : public ::testing::Test
{
protected:
    // Sections "a" (a1 with a1x, a2) and "b" (b1); every node has an identifier.
    INSidebarOutlineViewTest()
    {
        QStandardItem *a = item("a");
        QStandardItem *a1 = item("a1");
        a1->appendRow(item("a1x"));
        a->appendRow(a1);
        a->appendRow(item("a2"));
        QStandardItem *b = item("b");
        b->appendRow(item("b1"));
        m_model.appendRow(a);
        m_model.appendRow(b);
    }

    static QStandardItem *item(const char *identifier)
    {
        auto *made = new QStandardItem(QString::fromLatin1(identifier));
        made->setData(QString::fromLatin1(identifier), INSidebarTreeModel::IdentifierRole);
        return made;
    }

    QString settingsFile() const { return m_dir.filePath(QStringLiteral("settings.ini")); }

    // A window's outline over the defaults, opened as the saved expansions say.
    std::unique_ptr<INSidebarOutlineView> open(UserDefaults &defaults)
    {
        auto outline = std::make_unique<INSidebarOutlineView>();
        outline->setModel(&m_model);
        outline->setUserDefaults(&defaults);
        outline->setPath(QStringLiteral("/home/firm/Firm.ambrel"));
        outline->expandSavedItems();
        return outline;
    }

    // The defaults as the next run of the application reads them.
    std::unique_ptr<UserDefaults> nextRun()
    {
        const QString copy = m_dir.filePath(QStringLiteral("run%1.ini").arg(++m_runs));
        EXPECT_TRUE(QFile::copy(settingsFile(), copy));
        return std::make_unique<UserDefaults>(std::make_unique<QSettings>(copy, QSettings::IniFormat));
    }

    QModelIndex index(const char *identifier) const
    {
        const QModelIndexList found = m_model.match(m_model.index(0, 0), INSidebarTreeModel::IdentifierRole,
                                                    QString::fromLatin1(identifier), 1,
                                                    Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }

    // The expanded nodes of those that have children.
    QStringList expanded(const INSidebarOutlineView &outline) const
    {
        QStringList found;
        for (const char *identifier : { "a", "a1", "b" }) {
            if (outline.isExpanded(index(identifier)))
                found.append(QString::fromLatin1(identifier));
        }
        return found;
    }

    QTemporaryDir m_dir;
    QStandardItemModel m_model;
    UserDefaults m_defaults { std::make_unique<QSettings>(settingsFile(), QSettings::IniFormat) };
    int m_runs = 0;
};

TEST_F(INSidebarOutlineViewTest, Expansions_SurviveACloseAndTheNextRun_ACollapsedNodeStaysCollapsed)
{
    // Nothing saved: every node opens expanded.
    EXPECT_EQ(expanded(*open(m_defaults)), (QStringList { "a", "a1", "b" }));

    struct Case
    {
        const char *name;
        QStringList collapsed;
        QStringList left;
    };
    const Case cases[] = {
        { "a nested node collapsed", { "a1" }, { "a", "b" } },
        { "a section collapsed over an expanded node", { "b" }, { "a", "a1" } },
        { "one node left expanded", { "a", "b" }, { "a1" } },
        { "every node collapsed", { "a", "a1", "b" }, {} },
    };
    for (const Case &change : cases) {
        SCOPED_TRACE(change.name);
        {
            std::unique_ptr<INSidebarOutlineView> outline = open(m_defaults);
            outline->expandAll();
            for (const QString &identifier : change.collapsed)
                outline->collapse(index(identifier.toLatin1().constData()));
            outline->saveExpandedItems();
        }
        EXPECT_EQ(expanded(*open(m_defaults)), change.left);
        const std::unique_ptr<UserDefaults> next = nextRun();
        EXPECT_EQ(expanded(*open(*next)), change.left);
    }
}

TEST_F(INSidebarOutlineViewTest, ACloseThatChangedNoExpansion_WritesNothing)
{
    {
        std::unique_ptr<INSidebarOutlineView> outline = open(m_defaults);
        outline->collapse(index("b"));
        outline->saveExpandedItems();
    }
    ASSERT_TRUE(QFile::exists(settingsFile()));
    ASSERT_TRUE(QFile::remove(settingsFile()));

    // Opened and closed as saved, then changed and changed back: the file is not written again.
    {
        std::unique_ptr<INSidebarOutlineView> outline = open(m_defaults);
        EXPECT_EQ(expanded(*outline), (QStringList { "a", "a1" }));
        outline->saveExpandedItems();
    }
    {
        std::unique_ptr<INSidebarOutlineView> outline = open(m_defaults);
        outline->expand(index("b"));
        outline->collapse(index("b"));
        outline->saveExpandedItems();
    }
    EXPECT_FALSE(QFile::exists(settingsFile()));

    // A change is written.
    {
        std::unique_ptr<INSidebarOutlineView> outline = open(m_defaults);
        outline->collapse(index("a1"));
        outline->saveExpandedItems();
    }
    ASSERT_TRUE(QFile::exists(settingsFile()));
    EXPECT_EQ(expanded(*open(*nextRun())), (QStringList { "a" }));
}

} // namespace
