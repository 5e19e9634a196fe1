#include "Layout/Graphics/ILGraphic.h"
#include <QWidget>
