// The picture list on the control screen: nine rows of the list from
// dir_top on, the selected entry highlighted.
#pragma once

constexpr int LIST_FIRST_ROW = 8;
constexpr int LIST_COLUMN = 6;
constexpr int LIST_ROWS = 9;
constexpr int LIST_WIDTH = 14;

void draw_picture_list();
