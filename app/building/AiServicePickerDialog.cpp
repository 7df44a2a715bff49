#include "building/AiServicePickerDialog.h"

QCoro::Task<std::optional<Json>> showAiServicePicker(QWidget*, Json)
{
    co_return std::nullopt;
}
