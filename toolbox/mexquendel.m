function varargout = mexquendel(varargin)
%MEXQUENDEL  Search the optimal mask of a qualitative model.
%
%   [MASK, ENTROPY, REDUCTION, QUALITY, MASKS] = mexquendel(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP)
%
%   Tries, level by level, every mask that holds k of the candidate inputs
%   of MASKCAND and all of its outputs (level k = 1, 2, ...), scores each
%   by an entropy-based quality, and returns the best mask of each level
%   and the best mask of the whole search. Exactly four inputs and five
%   outputs.
%
%   Inputs (R recordings, N variables)
%     CLASS       R x N   class of each variable (column) at each recording
%                         (row), oldest first; truncated to whole numbers.
%     MEMBERSHIP  R x N   membership of the same samples (0.5 to 1).
%     MASKCAND    M x N   mask candidate matrix, M <= R: a negative entry is
%                         a candidate input, a positive entry an output, 0 is
%                         not used. Row 1 is the earliest time, row M the
%                         latest. Only the sign of each entry (truncated
%                         toward zero) counts.
%     MAXCOMP     1 x 1   largest number of mask entries (inputs plus
%                         outputs) of a searched mask; 0 means no limit.
%                         Otherwise it must exceed the number of outputs.
%
%   Outputs (L levels: MAXCOMP minus the number of outputs, at most the
%   number of candidate inputs)
%     MASK        M x N   best mask: -1, -2, ... are its inputs and 1, 2, ...
%                         its outputs, each numbered row by row, left to
%                         right; 0 is not used. This is the mask that
%                         brastow takes.
%     ENTROPY     L x 1   entropy (bits) of the best mask of each level.
%     REDUCTION   L x 1   uncertainty reduction of the best mask of each
%                         level: 1 - ENTROPY / log2(number of output states),
%                         1 when there is a single output state.
%     QUALITY     L x 1   quality of the best mask of each level.
%     MASKS       M x L*N the best mask of every level, side by side: columns
%                         (k-1)*N+1 to k*N hold level k. A level in which no
%                         mask has a quality above 0 shows zeros there.
%   Among equal qualities the mask found first, and the lower level, win.
%   A mask with too many input and output states to hold its behavior
%   matrix ends the call ("Behavior matrix too large"): lower MAXCOMP or
%   use fewer classes.
%
%   Globals (1 x 1 real doubles, declared with GLOBAL before the call;
%   each is truncated toward zero where a whole number is meant)
%     qualms       0: quality = REDUCTION / (span * entries * N / M), where
%                  span counts the mask rows from the mask's first used row
%                  to row M, and entries its inputs and outputs. Any other
%                  value: quality = REDUCTION times the observation ratio,
%                  which is 1 when every input state is seen at least 5
%                  times and falls as input states are seen more rarely.
%     repo         0: no report. 1: append a log of the search to the file
%                  REPORT.DAT. Any other value: REPORT.DAT is created when
%                  missing, and nothing is written.
%     meth_search  1: the level search. 2 and 3 are not available (error).
%                  Any other value: no search; the five outputs are zeros.
%     miss_data    missing-data class: a placement of the mask that reads a
%                  class equal to it is left out. 0: nothing is missing,
%                  and class 0 is an ordinary class.
%
%   Report file
%     REPORT.DAT in the current folder. Every call with repo = 1 appends,
%     after the text already there: a header "OPTIMAL MASK SELECTION:",
%     one line per evaluated mask ("MASK #", its number, entropy H(M),
%     quality Q(M), complexity !C! = inputs + 1, and its positions
%     (row-1)*N+column, inputs first) and, after each level, the number and
%     quality of its best mask ("BEST MASK FOR THIS LEVEL OF COMPLEXITY IS
%     MASK #").
%
%   Example: variable 2 repeats variable 1 one step later.
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1]';
%     CLASS = [x, [1; x(1:end-1)]];
%     MEMBERSHIP = ones(size(CLASS));
%     [mask, H, U, Q, masks] = mexquendel(CLASS, MEMBERSHIP, [-1 -1; -1 1], 0)
%     % mask = [-1 0; 0 1], H(1) = 0, U(1) = 1: one input explains it all.
%
%   See also BRASTOW, REGENERATE, BUILD_MEX.

error('mexquendel:notBuilt', ...
      'The MEX file mexquendel is not built: run build_mex in the toolbox folder, or build with CMake.');
