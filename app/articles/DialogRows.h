#include "ui/DialogRows.h"
