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
// Elements inside elements: Qt's markup reader takes time in the depth of the element it reads, so
// a document of elements nested tens of thousands deep takes minutes. No page nests this deep.
inline constexpr int kMaxNoteElementDepth = 256;

// How much structure a whole note may hold. Qt pays some tens of microseconds for every element
// it reads (every block, list, list item, table, cell, quote and inline element, each a fragment
// of its own), so hundreds of thousands of them hold the editor for seconds. Each start tag counts
// as one element; a table kNoteTableCost more for its frame; a cell one more for the block it
// holds (a paragraph opening it costs nothing, as Qt writes one in every cell); a list item one
// more for every kNoteListItemsPerElement items before it in its list (Qt takes time in a list's
// length at each of its items). The first few elements of the page's frame (html, head, meta,
// title, style, body) cost nothing: Qt writes them around every note.
inline constexpr int kMaxNoteElements = 5000;
inline constexpr int kNoteTableCost = 4;
inline constexpr int kNoteListItemsPerElement = 64;
// Pictures a note shows: each is an element of its own as well, kept apart from the budget above
// so that the text past the budget keeps its pictures.
inline constexpr int kMaxNotePictures = 1000;

// The markup with its tables and lists bounded as above, read the way QTextDocument reads markup:
// a table or list nested deeper than its bound, or larger than it, loses its structure and keeps
// its text (rows and list items on lines of their own, cells apart), and so do rows and cells
// outside any table (which would make a table of their own); a span beyond the bound is clamped.
// An element that Qt would open deeper than kMaxNoteElementDepth (counted as Qt counts, with the
// elements it closes by itself closed) loses its start and end tag and keeps its text, a block
// element's on a line of its own; the elements that stand in such an element are left out the
// same way unless they close it. From the start tag that would take the note past
// kMaxNoteElements on (less a few elements kept for the run, so that the markup Qt writes of the
// note fits the budget too), the markup keeps only its text and pictures: its words, with a line
// break where a block, line break or row parted them, in one run of text inside the element open
// there.
// Pictures past the first kMaxNotePictures are left out.
// Everything else is kept as written, so markup within the bounds comes back unchanged.
// Linear in the length of the markup.
QString boundedNoteHtml(const QString& html);

// Block quotes and list items a line of Markdown may stand in: reading Markdown takes time in
// their number at every line, so tens of thousands of them take minutes.
inline constexpr int kMaxNoteMarkdownNesting = 64;

// Markdown (GitHub's form, as Qt reads it) as note markup within the bounds above: the quote marks
// and list markers a line starts with past kMaxNoteMarkdownNesting are left out (their text
// stays), the rest is written as HTML (raw HTML in it as it is) and bounded by boundedNoteHtml().
// Linear in the length of the text.
QString boundedNoteHtmlFromMarkdown(const QString& markdown);

}  // namespace corvanta
