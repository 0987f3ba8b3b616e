// The page's script editor: CodeMirror 6 with the script language's
// highlighting (its keywords come from the interpreter's keyword table, put
// into keywords.json at build time), bracket matching, auto-indent, find
// and replace, undo, and a mark on the line of the last error.
//
// Tab indents, as CodeMirror does it with indentWithTab; Escape and then
// Tab leaves the editor (Shift+Tab goes back), and Ctrl+M turns the Tab key
// into a plain focus move until it is pressed again.
import {EditorView, basicSetup} from 'codemirror';
import {EditorState, StateEffect, StateField, RangeSet} from '@codemirror/state';
import {Decoration, GutterMarker, gutterLineClass, keymap} from '@codemirror/view';
import {indentWithTab, isolateHistory} from '@codemirror/commands';
import {HighlightStyle, StreamLanguage, indentService, syntaxHighlighting} from '@codemirror/language';
import {tags} from '@lezer/highlight';
import keywords from './keywords.json';

const statements = new Set(keywords.statements);
const graphics = new Set(keywords.graphics);

// The tokens as the interpreter reads them: ' and /* */ comments, strings,
// numbers, #labels at the start of a line, @subroutines, keywords (any case).
const scriptLanguage = StreamLanguage.define({
  name: 'quaverna-script',
  startState: () => ({inComment: false}),
  token(stream, state) {
    if (state.inComment) {
      if (stream.skipTo('*/')) {
        stream.match('*/');
        state.inComment = false;
      } else {
        stream.skipToEnd();
      }
      return 'blockComment';
    }
    if (stream.eatSpace()) return null;
    if (stream.match("'")) {
      stream.skipToEnd();
      return 'lineComment';
    }
    if (stream.match('/*')) {
      state.inComment = true;
      return 'blockComment';
    }
    if (stream.match(/^"[^"]*"?/)) return 'string';
    if (stream.sol() && stream.match(/^#[A-Za-z][^\s:]*/)) return 'labelName';
    if (stream.match(/^@[A-Za-z][A-Za-z0-9_.$]*/)) return 'function';
    if (stream.match(/^(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?/)) return 'number';
    const word = stream.match(/^[A-Za-z][A-Za-z0-9_.$]*/);
    if (word) {
      const w = word[0].toLowerCase();
      if (statements.has(w)) return 'keyword';
      if (graphics.has(w)) return 'builtin';
      return 'variableName';
    }
    if (stream.match(/^[()[\]{}]/)) return 'bracket';
    stream.next();
    return 'operator';
  },
  languageData: {commentTokens: {line: "'", block: {open: '/*', close: '*/'}},
                 indentOnInput: /^\s*(endif|else|next)$/i},
});

// Colours that keep 4.5:1 against the editor's background.
const highlight = HighlightStyle.define([
  {tag: tags.keyword, color: '#ff9ad5', fontWeight: 'bold'},
  {tag: tags.standard(tags.variableName), color: '#7fdcff'},
  {tag: [tags.lineComment, tags.blockComment], color: '#9aa39a', fontStyle: 'italic'},
  {tag: tags.string, color: '#c3e88d'},
  {tag: tags.number, color: '#f7c66b'},
  {tag: tags.labelName, color: '#ffcb6b', fontWeight: 'bold'},
  {tag: tags.function(tags.variableName), color: '#82aaff'},
  {tag: tags.variableName, color: '#e6e6e6'},
  {tag: tags.operator, color: '#c7cdd6'},
]);

// Blocks open after if ... then (at the end of its line), else and for, and
// close at endif, else and next: a new line is indented from the last line
// with text above it, a step in after an opening line, a step out when it
// starts with a closing word (re-indented as that word is typed).
const kOpens = /^\s*(if\b.*\bthen\s*('.*)?$|else\b|for\b)/i;
const kCloses = /^\s*(endif|else|next)\b/i;
const indent = indentService.of((cx, pos) => {
  const line = cx.lineAt(pos, 1);
  if (line.from === 0) return 0;
  let prev = cx.lineAt(line.from - 1, -1);
  while (prev.from > 0 && !prev.text.trim()) prev = cx.lineAt(prev.from - 1, -1);
  let n = cx.countColumn(/^\s*/.exec(prev.text)[0]);
  if (kOpens.test(prev.text)) n += cx.unit;
  if (kCloses.test(line.text)) n -= cx.unit;
  return Math.max(0, n);
});

// ---------------------------------------------------------------- the error line

const setError = StateEffect.define();
const errorMarker = new (class extends GutterMarker {
  get elementClass() { return 'cm-error-gutter'; }
})();
function errorMarks(state, line) {
  if (!(line > 0 && line <= state.doc.lines)) return {line: 0, deco: Decoration.none, gutter: RangeSet.empty};
  const from = state.doc.line(line).from;
  return {line, deco: Decoration.set([Decoration.line({class: 'cm-error-line'}).range(from)]),
          gutter: RangeSet.of([errorMarker.range(from)])};
}
const errorLine = StateField.define({
  create: (state) => errorMarks(state, 0),
  update(marks, tr) {
    for (const e of tr.effects) if (e.is(setError)) return errorMarks(tr.state, e.value);
    return tr.docChanged ? errorMarks(tr.state, 0) : marks;
  },
  provide: (f) => [EditorView.decorations.from(f, (m) => m.deco), gutterLineClass.from(f, (m) => m.gutter)],
});

// ---------------------------------------------------------------- the editor

export function makeEditor(parent, {onChange, onPlay}) {
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: '',
      extensions: [
        basicSetup,
        keymap.of([{key: 'Mod-Enter', run: () => (onPlay(), true)}, indentWithTab]),
        scriptLanguage,
        syntaxHighlighting(highlight),
        indent,
        errorLine,
        EditorState.tabSize.of(2),
        EditorView.contentAttributes.of({'aria-label': 'Script text (Escape then Tab leaves the editor)'}),
        EditorView.updateListener.of((u) => u.docChanged && onChange(u)),
        EditorView.theme({}, {dark: true}),
      ],
    }),
  });
  return {
    view,
    text: () => view.state.doc.toString(),
    // Replaces the whole text as one change, so that Ctrl+Z brings back
    // what was there.
    setText(text) {
      view.dispatch({changes: {from: 0, to: view.state.doc.length, insert: text},
                     selection: {anchor: 0}, scrollIntoView: true, annotations: isolateHistory.of('full')});
    },
    // Puts text on a line of its own after the cursor's line, as one undoable change.
    insertLine(text) {
      const line = view.state.doc.lineAt(view.state.selection.main.head);
      const insert = (line.text.trim() ? '\n' : '') + text;
      const at = line.text.trim() ? line.to : line.from;
      view.dispatch({changes: {from: at, to: line.text.trim() ? at : line.to, insert},
                     selection: {anchor: at + insert.length}, scrollIntoView: true,
                     annotations: isolateHistory.of('full')});
      view.focus();
    },
    // Marks line (1-based; 0 for none) and scrolls it into view.
    markError(line) {
      const ok = line > 0 && line <= view.state.doc.lines;
      view.dispatch({effects: [setError.of(ok ? line : 0),
                               ...(ok ? [EditorView.scrollIntoView(view.state.doc.line(line).from, {y: 'center'})] : [])]});
    },
    errorLine: () => view.state.field(errorLine).line,
    focus: () => view.focus(),
  };
}
