#pragma once
#include "Storage/Package/INDBLocationCoordinator.h"
