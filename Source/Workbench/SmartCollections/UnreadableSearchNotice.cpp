/*
 * Shows the pane's notice text in a label above its table while the pane's represented object is a
 * smart collection whose search fails to read. update runs at construction, on each change of the
 * represented object, and when the label is placed.
 */
#include "Workbench/SmartCollections/UnreadableSearchNotice.h"

#include "Model/Entities/MOSmartCollection.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Workbench/Content/INWorkbenchContentController.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTableView>

UnreadableSearchNotice::UnreadableSearchNotice(INWorkbenchContentController *pane, QString text)
    : QObject(pane)
    , m_pane(pane)
    , m_text(std::move(text))
{
    connect(pane, &INViewController::representedObjectChanged, this, &UnreadableSearchNotice::update);
    update();
}

void UnreadableSearchNotice::placeAboveList()
{
    QTableView *table = m_pane->tableView();
    // Placed once only; a second call, or a pane without a table, does nothing.
    if (m_label || !table)
        return;
    m_label = new QLabel(m_pane->view());
    m_label->setObjectName(QStringLiteral("noticeLabel"));
    m_label->setWordWrap(true);
    m_label->setMargin(8);
    // The label joins the layout only when the table's parent lays it out in a box; otherwise it
    // stays a loose child of the pane's view.
    if (QLayout *layout = table->parentWidget()->layout()) {
        const int at = layout->indexOf(table);
        if (auto *box = qobject_cast<QBoxLayout *>(layout); box && at >= 0)
            box->insertWidget(at, m_label);
    }
    update();
}

void UnreadableSearchNotice::update()
{
    m_shown.clear();
    // Anything but a smart collection, including no object, shows nothing.
    if (auto *collection = dynamic_cast<MOSmartCollection *>(KeyValue::object(m_pane->representedObject()))) {
        Error error;
        // Only the error matters: the search read here is dropped.
        collection->predicate(&error);
        if (!error.isNull())
            m_shown = m_text;
    }
    // Before placeAboveList there is no label, yet m_shown still follows the state for shownText.
    if (m_label) {
        m_label->setText(m_shown);
        m_label->setVisible(!m_shown.isEmpty());
    }
}
