// How sheets run: window-modal dialogs on a parent window that hand their return code to a block once
// they are hidden, so that the block may begin another sheet on the same parent. Return codes are 1 (OK)
// and 0 (Cancel). The application runs them window-modal; tests stand a recording runner in its place
// to find the sheet a controller began and end it. Main thread only.
#pragma once

#include <functional>

class QDialog;
class QWidget;

class SheetRunner
{
public:
    using DidEnd = std::function<void(int returnCode)>;

    virtual ~SheetRunner() = default;

    // Shows `sheet` modal for `parent` and returns at once. When the sheet finishes it is hidden first,
    // then `didEnd` runs once with its return code. The caller keeps the sheet alive until then.
    virtual void beginSheet(QWidget *parent, QDialog *sheet, DidEnd didEnd);

protected:
    // Makes the sheet visible; the application's runner opens it window-modal.
    virtual void show(QWidget *parent, QDialog *sheet);
};
