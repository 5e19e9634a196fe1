#include "Storage/UsesWidgets.h"
#include <QWidget>
