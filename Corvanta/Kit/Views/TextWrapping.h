#pragma once

class QPlainTextEdit;
class QTextEdit;

namespace corvanta {

// The longest run of characters between two line break opportunities (a word and the spaces after
// it) that a multi-line editor still wraps at word boundaries.
inline constexpr int kLongestRunWrappedAtWords = 512;

// Keeps a multi-line editor's layout linear in its text, whatever the text. Qt wraps an editor's
// lines at word boundaries and breaks a word longer than a line anywhere in it
// (QTextOption::WrapAtWordBoundaryOrAnywhere), but at every line it breaks inside such a word it
// first looks for a word boundary through the rest of the word: one unbroken word (a pasted key,
// a base64 blob, a minified file) takes a time that grows with the square of its length, close to
// a minute for a megabyte, with the application silent meanwhile. While the editor's text holds a
// run of more than kLongestRunWrappedAtWords characters with no line break opportunity, the editor
// breaks its lines anywhere (QTextOption::WrapAnywhere), which lays the text out in linear time;
// otherwise it wraps at word boundaries as before. Each change looks at the paragraphs it touched,
// and at the whole text only when it removed something while the editor breaks anywhere.
// The mode is picked before the text is laid out, whichever way the text comes: typed or pasted,
// set whole by the program (setPlainText, setText, setHtml, the document's own setters), set by an
// assistive tool, or in a document the editor is given later (setDocument, looked at whole), in an
// editor shown or not yet shown.
// A plain editor is given a document of its own whose layout picks the mode of a change before
// laying it out, so that a pasted megabyte is laid out once; call it on a new editor, before
// anything holds its document. A rich editor keeps its document: call it once the editor shows the
// document it keeps.
void wrapLongRunsAnywhere(QPlainTextEdit& editor);
void wrapLongRunsAnywhere(QTextEdit& editor);

}  // namespace corvanta
