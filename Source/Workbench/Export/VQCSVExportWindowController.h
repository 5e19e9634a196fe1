// The CSV export window ("CSVExportWindow"): the user ticks and orders the fields to export (dragging, or
// Ctrl+Up/Ctrl+Down and the Move buttons), chooses the separator, the text encoding and whether the first
// line holds the column titles; Export then asks where to save and writes the rows (CSVExport:
// atomically, so a failed export leaves the file that was there). The fields come from a field list
// (loadFieldInfosFromFile) or from a list's columns (setFieldInfos). The controller holds the choices and
// writes; the window shows them. Main thread only.
#pragma once

#include "Interchange/CSV/CSVExport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QDialog;
class QWidget;
struct InterfaceServices;

namespace Ui {
class CSVExportWindow;
}

class VQCSVExportWindowController : public QObject
{
    Q_OBJECT

public:
    struct FieldInfo
    {
        QString keyPath; // where the value comes from; empty: `value`, else the delegate's valueForNilKeyPath
        QString displayName; // English; the header's text once localised
        QString localizedDisplayName;
        bool shouldExport = true;
        std::function<QVariant(const QVariant &row)> value; // in place of the key path
        std::shared_ptr<const Formatter> formatter;
    };
    // A separator offered: its title (English) and the character.
    struct Delimiter
    {
        const char *title;
        QString character;
    };

    // `services` (borrowed) run the sheet, the save panel and the alerts.
    explicit VQCSVExportWindowController(InterfaceServices &services, QObject *parent = nullptr);
    ~VQCSVExportWindowController() override;

    // Clears the fields and takes those of the field-list file not excluded from export, each ticked. A
    // file that cannot be read leaves no fields (logged).
    bool loadFieldInfosFromFile(const QString &path, Error *error = nullptr);
    void setFieldInfos(const QList<FieldInfo> &fields);
    const QList<FieldInfo> &fieldInfos() const { return m_fieldInfos; }
    void setShouldExport(int field, bool shouldExport);
    // Moves a field to another place in the order of the columns.
    void moveField(int from, int to);

    bool exportsHeader() const { return m_options.exportsHeader; }
    void setExportsHeader(bool exports) { m_options.exportsHeader = exports; }
    const QString &delimiter() const { return m_options.delimiter; }
    void setDelimiter(const QString &delimiter) { m_options.delimiter = delimiter; }
    const QByteArray &encoding() const { return m_options.encoding; }
    void setEncoding(const QByteArray &encoding) { m_options.encoding = encoding; }
    static const QList<Delimiter> &delimiters();
    static const QList<QByteArray> &encodings();

    // The value of a field without key path or value of its own, for a row (the delegate's answer).
    void setValueForNilKeyPath(std::function<QVariant(const FieldInfo &, const QVariant &row)> delegate)
    {
        m_valueForNilKeyPath = std::move(delegate);
    }

    // Writes the ticked fields of every row, in the fields' order.
    bool saveRows(const QVariantList &rows, const QString &path, Error *error = nullptr);

    // The window as a sheet on `parent`; Export asks for the file (proposing `fileName`, ".csv" added)
    // and writes the rows; a failure is shown in an alert. `didEnd` hears whether a file was written.
    void beginSheet(QWidget *parent, const QVariantList &rows, const QString &fileName = {},
                    std::function<void(bool written)> didEnd = {});
    // The window, made on first use and filled with the current choices.
    QDialog *window();

private:
    void showChoices();
    void takeChoices();
    // Moves the window's current field `step` places (-1: up), keeping it current.
    void moveCurrentField(int step);
    void updateMoveButtons();
    void askForFileAndSave(QWidget *parent, const QVariantList &rows, const QString &fileName,
                           const std::function<void(bool)> &didEnd);

    InterfaceServices &m_services;
    QList<FieldInfo> m_fieldInfos;
    CSVExport::Options m_options;
    std::function<QVariant(const FieldInfo &, const QVariant &)> m_valueForNilKeyPath;
    QPointer<QDialog> m_window;
    std::unique_ptr<Ui::CSVExportWindow> m_ui;
};
