#pragma once
#include "Platform/Core/Error.h"
#include <QString>
