// The bank details of a client ("ClientBankView"), pushed from its payments: account owner and number,
// bank code and name, SWIFT/BIC, SEPA and tax id, each field bound to the client through the key path
// named on it in the form. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

namespace Ui {
class ClientBankView;
}

class INClientBankViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INClientBankViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INClientBankViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;

protected:
    QWidget *loadView() override;

private:
    void bind();

    std::unique_ptr<Ui::ClientBankView> m_ui;
};
