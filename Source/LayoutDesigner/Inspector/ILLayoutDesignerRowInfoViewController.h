// The content of a table row's information popover, opened by the button beside the row on the rows
// page: which row it is, the space kept below its lowest graphic, and whether it is hidden. Each change
// is one undo step of the layout. Main thread only.
#pragma once

#include "Layout/Graphics/ILGraphic.h"

#include <QWidget>

#include <memory>

class ILTableRowGraphic;

namespace Ui {
class RowInfo;
}

class ILLayoutDesignerRowInfoViewController : public QWidget
{
    Q_OBJECT

public:
    explicit ILLayoutDesignerRowInfoViewController(QWidget *parent = nullptr);
    ~ILLayoutDesignerRowInfoViewController() override;

    const std::shared_ptr<ILTableRowGraphic> &representedObject() const { return m_row; }
    void setRepresentedObject(std::shared_ptr<ILTableRowGraphic> row);

private:
    void showValues();

    std::unique_ptr<Ui::RowInfo> m_ui;
    std::shared_ptr<ILTableRowGraphic> m_row;
};
