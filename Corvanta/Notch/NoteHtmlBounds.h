#pragma once

#include <QString>

namespace corvanta {

// What a note's markup may hold before Qt's text layout takes too long over it (every level of
// nested tables doubles the layout; very wide or long tables, deeply nested or very long lists
// grow it faster than their size).
inline constexpr int kMaxNoteTableDepth = 4;     // tables inside tables
inline constexpr int kMaxNoteListDepth = 16;     // lists inside lists
inline constexpr int kMaxNoteTableCells = 5000;  // rows times columns of one table, spans counted
inline constexpr int kMaxNoteListItems = 1000;   // items of one list
inline constexpr int kMaxNoteCellSpan = 100;     // a cell's colspan and rowspan

// The markup with its tables and lists bounded as above, read the way QTextDocument reads markup:
// a table or list nested deeper than its bound, or larger than it, loses its structure and keeps
// its text (rows and list items on lines of their own, cells apart), and so do rows and cells
// outside any table (which would make a table of their own); a span beyond the bound is clamped. Everything else is kept as written, so markup within the bounds comes back unchanged.
// Linear in the length of the markup.
QString boundedNoteHtml(const QString& html);

}  // namespace corvanta
