#pragma once
#include "Mail/INDocumentSender.h"
