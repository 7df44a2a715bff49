#pragma once
// Room a multi-line field keeps outside its scrolling text for actions laid over it: the field's editor gets the
// "room" property and the application style sheet pads it, so the text never runs under the actions.
namespace st {
inline constexpr int fieldToolbarHeight = 37; // room="toolbar": a row of actions along the top
inline constexpr int fieldEndButtonRoom = 58; // room="endButton": one small button at the right end
} // namespace st
