// Watches an item model the way views depend on it: QAbstractItemModelTester checks every signal
// against the model's answers (its failures are collected, not fatal), and the signals are counted so a
// test can tell row-by-row changes from resets.
#pragma once

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

class ModelChecks
{
public:
    explicit ModelChecks(QAbstractItemModel *model)
        : resets(model, &QAbstractItemModel::modelReset)
        , layouts(model, &QAbstractItemModel::layoutChanged)
        , inserts(model, &QAbstractItemModel::rowsInserted)
        , removals(model, &QAbstractItemModel::rowsRemoved)
        , moves(model, &QAbstractItemModel::rowsMoved)
        , updates(model, &QAbstractItemModel::dataChanged)
    {
        s_failures = &m_failures;
        m_previous = qInstallMessageHandler(&ModelChecks::handle);
        m_tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    ~ModelChecks()
    {
        m_tester.reset();
        qInstallMessageHandler(m_previous);
        s_failures = nullptr;
    }

    const QStringList &failures() const { return m_failures; }
    void clearCounts()
    {
        for (QSignalSpy *spy : {&resets, &layouts, &inserts, &removals, &moves, &updates})
            spy->clear();
    }

    QSignalSpy resets;
    QSignalSpy layouts;
    QSignalSpy inserts;
    QSignalSpy removals;
    QSignalSpy moves;
    QSignalSpy updates;

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_failures && type != QtDebugMsg && QByteArray(context.category ? context.category : "") == "qt.modeltest")
            s_failures->append(message);
    }

    static inline QStringList *s_failures = nullptr;
    QStringList m_failures;
    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
