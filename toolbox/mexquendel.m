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
%   Any number of classes and of input and output states is searched
%   exactly. A search of more than 10^9 masks warns at its start with their
%   number. In Octave, Ctrl-C stops a search as it stops any command: the
%   outputs are not returned, and REPORT.DAT keeps whole lines (the levels
%   written before). Before it asks the host for memory the search reckons
%   what it needs and what the process may still obtain, and takes as many
%   threads as fit; when not even one fits it ends at once with
%   mexquendel:outOfMemory, saying how much it needs.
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
%   Optional globals (read after the four above, when declared)
%     search_threads  number of threads that evaluate the masks, truncated
%                  toward zero: 1 searches on the calling thread alone; 0,
%                  empty ([], what a bare "global search_threads" gives)
%                  or not declared: every CPU that Octave may run on (its
%                  CPU affinity, e.g. from taskset or a batch scheduler,
%                  and a container's CPU quota); at most 64. The results
%                  and REPORT.DAT are the same for every value. The search
%                  takes fewer threads where its levels are too small to
%                  share out, or where the memory of more does not fit what
%                  the process may obtain. Otherwise it must be a real
%                  double scalar, not negative nor NaN.
%     search_progress  0 (truncated toward zero): no progress line. Any
%                  other value, empty, or not declared: a search expected
%                  to take more than about 5 seconds shows, after its first
%                  second and about twice a second, a progress line, e.g.
%                    mexquendel: level 3 of 8, 12345 of 39711 masks, 0:12 elapsed, about 0:40 left
%                  updated in place when the output is a terminal and
%                  written as a line of its own otherwise (a log file),
%                  ended when the search ends, also when it is stopped or
%                  fails; shorter searches print nothing. The results and
%                  REPORT.DAT do not change.
%                  Otherwise it must be a real double scalar.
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
%   Errors and warnings (identifiers; the messages are in docs/errors.md)
%     mexquendel:undeclaredGlobal         a global is not declared
%     mexquendel:globalNotRealDouble      a global is not a real double
%     mexquendel:emptyGlobal              a global is empty
%     mexquendel:wrongInputCount          not 4 inputs (meth_search 2: 6, 3: 7)
%     mexquendel:wrongOutputCount         not 5 outputs
%     mexquendel:maskNotRealDouble        MASKCAND is not a real double matrix
%     mexquendel:noInputs                 MASKCAND has no candidate input
%     mexquendel:noOutputs                MASKCAND has no output
%     mexquendel:maxcompNotRealDouble     MAXCOMP is not a real double
%     mexquendel:maxcompNotScalar         MAXCOMP is not 1 x 1
%     mexquendel:negativeMaxcomp          MAXCOMP is negative
%     mexquendel:noLevelToSearch          MAXCOMP leaves no level to search
%     mexquendel:classNotRealDouble       CLASS is not a real double matrix
%     mexquendel:incompatibleMask         MASKCAND and CLASS differ in columns
%     mexquendel:maskTooDeep              MASKCAND has more rows than CLASS
%     mexquendel:membershipNotRealDouble  MEMBERSHIP is not real double
%     mexquendel:incompatibleMembership   MEMBERSHIP and CLASS differ in size
%     mexquendel:methodUnavailable        meth_search 2 or 3
%     mexquendel:searchThreadsNotScalar   search_threads is not a real double scalar
%     mexquendel:negativeSearchThreads    search_threads is negative or NaN
%     mexquendel:searchProgressNotScalar  search_progress is not a real double scalar
%     mexquendel:outOfMemory              the search needs more memory than
%                                         the process may obtain (the message
%                                         says how much), or the host has none left
%     mexquendel:longSearch               warning: more than 10^9 masks to evaluate
%     mexquendel:cannotOpenReport         warning: REPORT.DAT cannot be opened
%     mexquendel:cannotWriteReport        warning: a write to REPORT.DAT failed
%     mexquendel:cannotCloseReport        warning: REPORT.DAT cannot be closed
%   warning("off", "mexquendel:cannotOpenReport") silences that warning alone.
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
%   See also BRASTOW, REGENERATE, QUALITATIVE_RECODE, BUILD_MEX.

error('mexquendel:notBuilt', ...
      'The MEX file mexquendel is not built: run build_mex in the toolbox folder, or build with CMake.');

% Host-level tests of mexquendel: searches whose results are worked out by
% hand, missing data, the report file REPORT.DAT, and every fault message in
% the order of the checks.

%!function saved = __saved_globals__(saved)
%!  % The caller's globals, kept across the tests that clear them:
%!  % __saved_globals__() returns the name and value of each,
%!  % __saved_globals__(SAVED) clears every global and declares those again.
%!  if (nargin == 0)
%!    saved = struct("names", {who("global")}, "values", {{}});
%!    for i = 1:numel(saved.names)
%!      eval(sprintf("global %s; saved.values{i} = %s;", saved.names{i}, saved.names{i}));
%!    endfor
%!  else
%!    clear -global
%!    for i = 1:numel(saved.names)
%!      eval(sprintf("global %s; %s = saved.values{i};", saved.names{i}, saved.names{i}));
%!    endfor
%!  endif
%!endfunction
%!function [msg, id] = __plugin_error__(plugin, names, values, nout, args)
%!  % The message (after "PLUGIN: "; "(no error)" without one) and identifier
%!  % with which PLUGIN called with ARGS and NOUT outputs ends, every global
%!  % cleared before and after and each NAMES{i} declared with VALUES{i}
%!  % ({} leaves it undeclared).
%!  clear -global
%!  for i = 1:numel(names)
%!    if (! iscell(values{i}))
%!      eval(sprintf("global %s; %s = values{i};", names{i}, names{i}));
%!    endif
%!  endfor
%!  msg = "(no error)";
%!  id = "";
%!  try
%!    if (nout == 0)
%!      feval(plugin, args{:});
%!    else
%!      out = cell(1, nout);
%!      [out{:}] = feval(plugin, args{:});
%!    endif
%!  catch err
%!    msg = err.message;
%!    id = err.identifier;
%!    prefix = [plugin ": "];
%!    if (strncmp(msg, prefix, numel(prefix)))
%!      msg = msg(numel(prefix) + 1:end);
%!    endif
%!  end_try_catch
%!  clear -global
%!endfunction
%!function use_globals(qualms_value, repo_value, method, miss)
%!  clear -global
%!  global qualms repo meth_search miss_data
%!  qualms = qualms_value;
%!  repo = repo_value;
%!  meth_search = method;
%!  miss_data = miss;
%!endfunction

%!function h = bits(q)
%!  % Entropy in bits of the distribution q.
%!  h = -sum(q .* log2(q));
%!endfunction

%!function [mask, entropy, reduction, quality, masks] = search(class, membership, candidates, max_complexity)
%!  [mask, entropy, reduction, quality, masks] = mexquendel(class, membership, candidates, max_complexity);
%!endfunction

%!function remove_report()
%!  if (exist("REPORT.DAT", "file"))
%!    delete("REPORT.DAT");
%!  endif
%!endfunction

%!function lines = report_lines()
%!  % The lines of REPORT.DAT; every line ends in a line feed.
%!  text = fileread("REPORT.DAT");
%!  assert(text(end), "\n");
%!  lines = strsplit(text(1:end - 1), "\n", "CollapseDelimiters", false)';
%!endfunction

%!shared DELAY, TWO, SAVED, ORIGIN, WORK
%! % The caller's globals, put back by the last test.
%! SAVED = __saved_globals__();
%! % REPORT.DAT is written and removed in a folder of the tests' own.
%! ORIGIN = pwd();
%! WORK = tempname();
%! mkdir(WORK);
%! cd(WORK);
%! % Variable 2 repeats variable 1 one step later.
%! x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1]';
%! DELAY = [x, [1; x(1:end - 1)]];
%! % One input, one output over 4 recordings: input state 1 always gives
%! % output 1, input state 2 gives output 1 or 2.
%! TWO = [1 1; 1 1; 2 1; 2 2];

%!test
%! use_globals(1, 0, 1, -1);
%! [mask, entropy, reduction, quality, masks] = search(DELAY, ones(size(DELAY)), [-1 -1; -1 1], 0);
%! % x1 one step back explains x2: level 1 is best.
%! assert(mask, [-1 0; 0 1]);
%! assert({entropy, reduction}, {zeros(3, 1), ones(3, 1)});
%! % 15 windows; x1 at rows 1 to 15 shows 1 six times, 2 five times and 3 four
%! % times, so the observation ratio is (5 + 5 + 4) / (5 * 3).
%! assert(quality(1), 14 / 15, 1e-6);
%! assert(size(masks), [2, 6]);
%! assert(masks(:, 1:2), mask);
%! % Every level's mask holds k inputs, numbered row by row, and the output.
%! for k = 1:3
%!   block = masks(:, 2 * k - 1:2 * k);
%!   assert(sort(block(block < 0))', -k:-1);
%!   assert(block(2, 2), 1);
%! endfor
%! clear -global

%!test
%! % p = (1/2, 1/2), rows (1, 0) and (1/2, 1/2): H = 1/2 bit, U = 1/2; each
%! % input state seen twice: observation ratio 4 / 10.
%! use_globals(1, 0, 1, -1);
%! [mask, entropy, reduction, quality] = search(TWO, ones(4, 2), [-1 1], 0);
%! assert(mask, [-1 1]);
%! assert([entropy, reduction, quality], [0.5, 0.5, 0.4 * 0.5], 1e-6);
%! % Complexity-weighted: U / (span 1 * entries 2 * N 2 / M 1).
%! use_globals(0, 0, 1, -1);
%! [~, ~, ~, quality] = search(TWO, ones(4, 2), [-1 1], 0);
%! assert(quality, 0.5 / 4, 1e-6);
%! % A row membership of 0.6 in window 4 weights its observation.
%! use_globals(1, 0, 1, -1);
%! membership = ones(4, 2);
%! membership(4, 2) = 0.6;
%! [~, entropy, reduction, quality] = search(TWO, membership, [-1 1], 0);
%! h = 1.6 / 3.6 * bits([1 0.6] / 1.6);
%! assert([entropy, reduction, quality], [h, 1 - h, 0.4 * (1 - h)], 1e-6);
%! clear -global

%!test
%! % Classes, the mask candidates, MAXCOMP and meth_search are truncated.
%! use_globals(1, 0, 1.9, -1);
%! [mask, entropy, reduction, quality] = search(TWO + 0.9, ones(4, 2), [-1.9 1.2], 2.7);
%! assert(mask, [-1 1]);
%! assert([entropy, reduction, quality], [0.5, 0.5, 0.2], 1e-6);

%!test
%! % A window holding the missing class is left out. With miss_data 0, or a
%! % value no class can equal, class -1 is an input state of its own: masses
%! % (2, 2, 1) / 5, H = 2/5 * 1 bit, observation ratio (2 + 2 + 1) / 15.
%! data = [TWO; -1 2];
%! use_globals(1, 0, 1, -1);
%! [~, entropy, reduction, quality] = search(data, ones(5, 2), [-1 1], 0);
%! assert([entropy, reduction, quality], [0.5, 0.5, 0.2], 1e-6);
%! for miss = [0, 2.5]
%!   use_globals(1, 0, 1, miss);
%!   [~, entropy, reduction, quality] = search(data, ones(5, 2), [-1 1], 0);
%!   assert([entropy, reduction, quality], [0.4, 0.6, 0.6 / 3], 1e-6);
%! endfor
%! % With every window left out no mask has a quality above 0: zeros.
%! use_globals(1, 0, 1, -1);
%! [mask, entropy, reduction, quality, masks] = search(-ones(4, 3), ones(4, 3), [-1 -1 1], 0);
%! assert({mask, entropy, reduction, quality, masks}, {zeros(1, 3), zeros(2, 1), zeros(2, 1), zeros(2, 1), zeros(1, 6)});
%! clear -global

%!test
%! % MAXCOMP 0, or from the number of mask entries up, searches every level.
%! use_globals(1, 0, 1, -1);
%! for max_complexity = [0, -0.5, 3, 10]
%!   [mask, entropy, ~, ~, masks] = search(DELAY, ones(size(DELAY)), [-1 0; -1 1], max_complexity);
%!   assert({size(entropy), size(masks)}, {[2 1], [2 4]});
%! endfor
%! % A method other than 1, 2 and 3 searches nothing: five outputs of zeros
%! % and no report.
%! remove_report();
%! for method = [0, 4, -1]
%!   use_globals(1, 1, method, -1);
%!   [mask, entropy, reduction, quality, masks] = search(DELAY, ones(size(DELAY)), [-1 -1; -1 1], 0);
%!   assert({mask, entropy, reduction, quality, masks}, {zeros(2), zeros(3, 1), zeros(3, 1), zeros(3, 1), zeros(2, 6)});
%!   assert(exist("REPORT.DAT", "file"), 0);
%! endfor
%! clear -global

%!test
%! % One level of two candidates, with what the file held before kept: the
%! % second candidate has p = (3/4, 1/4), rows (2/3, 1/3) and (0, 1):
%! % H = 3/4 * 0.9183 = 0.6887, Q = (3 + 1) / 10 * (1 - H) = 0.1245.
%! remove_report();
%! fid = fopen("REPORT.DAT", "w");
%! fprintf(fid, "earlier search\n");
%! fclose(fid);
%! use_globals(1, 1, 1, -1);
%! data = [1 1 1; 1 1 1; 2 2 2; 2 1 2];
%! search(data, ones(4, 3), [-1 -1 1], 2);
%! block = {""; ""; " OPTIMAL MASK SELECTION:"; " ======================="; ""
%!          " ----------    ENTROPY       QUALITY   COMPLEXITY    MASK CONFIGURATION"; ""
%!          " MASK #     1 H(M)=  0.0000 Q(M)= 0.4000  !C!=    2       1,   3,"
%!          " MASK #     2 H(M)=  0.6887 Q(M)= 0.1245  !C!=    2       2,   3,"; ""
%!          "               BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #    1"
%!          "               WHICH HAS A QUALITY OF   0.4000"
%!          [" " repmat("*", 1, 70)]; ""};
%! assert(report_lines(), [{"earlier search"}; block]);
%! % A second call appends the same lines, its masks numbered from 1 again.
%! search(data, ones(4, 3), [-1 -1 1], 2);
%! assert(report_lines(), [{"earlier search"}; block; block]);
%! clear -global

%!test
%! % The summary of a level without a mask above quality 0 names mask # 0.
%! remove_report();
%! use_globals(1, 1, 1, -1);
%! search(-ones(4, 2), ones(4, 2), [-1 1], 0);
%! lines = report_lines();
%! assert(lines(end - 4:end), {""; "               BEST MASK FOR THIS LEVEL OF COMPLEXITY IS MASK #    0"
%!                             "               WHICH HAS A QUALITY OF   0.0000"; [" " repmat("*", 1, 70)]; ""});
%! clear -global

%!test
%! % repo, truncated: 0 leaves the file alone, 1 writes, any other value
%! % creates a missing file and writes nothing.
%! remove_report();
%! for repo_value = [0, 0.7]
%!   use_globals(1, repo_value, 1, -1);
%!   search(TWO, ones(4, 2), [-1 1], 0);
%!   assert(exist("REPORT.DAT", "file"), 0);
%! endfor
%! for repo_value = [2, -1]
%!   use_globals(1, repo_value, 1, -1);
%!   search(TWO, ones(4, 2), [-1 1], 0);
%!   assert(isempty(fileread("REPORT.DAT")));
%!   fid = fopen("REPORT.DAT", "w");
%!   fprintf(fid, "kept\n");
%!   fclose(fid);
%!   search(TWO, ones(4, 2), [-1 1], 0);
%!   assert(fileread("REPORT.DAT"), "kept\n");
%!   delete("REPORT.DAT");
%! endfor
%! use_globals(1, 1.5, 1, -1);
%! search(TWO, ones(4, 2), [-1 1], 0);
%! lines = report_lines();
%! assert(numel(lines), 7 + 1 + 5);   % header, one candidate, one summary
%! assert(lines{8}, " MASK #     1 H(M)=  0.5000 Q(M)= 0.2000  !C!=    2       1,   2,");
%! clear -global

%!warning <^mexquendel: Cannot open REPORT.DAT \(Is a directory\); no report is written$>
%! % REPORT.DAT cannot be opened when it is a folder; the search still runs.
%! remove_report();
%! mkdir("REPORT.DAT");
%! unwind_protect
%!   use_globals(1, 1, 1, -1);
%!   [mask, entropy] = search([1 1; 1 1; 2 1; 2 2], ones(4, 2), [-1 1], 0);
%!   assert({mask, entropy}, {[-1 1], 0.5}, 1e-6);
%! unwind_protect_cleanup
%!   rmdir("REPORT.DAT");
%!   clear -global
%! end_unwind_protect

%!test
%! % The warning has its identifier, by which it can be switched off alone;
%! % the other warnings stay on.
%! remove_report();
%! mkdir("REPORT.DAT");
%! state = warning("query", "mexquendel:cannotOpenReport");
%! unwind_protect
%!   use_globals(1, 1, 1, -1);
%!   lastwarn("none", "none:none");
%!   search([1 1; 1 1; 2 1; 2 2], ones(4, 2), [-1 1], 0);
%!   [text, id] = lastwarn();
%!   assert({text, id}, {"mexquendel: Cannot open REPORT.DAT (Is a directory); no report is written", ...
%!                       "mexquendel:cannotOpenReport"});
%!   warning("off", "mexquendel:cannotOpenReport");
%!   lastwarn("none", "none:none");
%!   [mask, entropy] = search([1 1; 1 1; 2 1; 2 2], ones(4, 2), [-1 1], 0);
%!   [text, id] = lastwarn();
%!   assert({text, id}, {"none", "none:none"});
%!   assert(strcmp(warning("query", "mexquendel:cannotWriteReport").state, "on"));
%!   assert({mask, entropy}, {[-1 1], 0.5}, 1e-6);
%! unwind_protect_cleanup
%!   warning(state.state, "mexquendel:cannotOpenReport");
%!   rmdir("REPORT.DAT");
%!   clear -global
%! end_unwind_protect

%!test
%! no = {};  % an undeclared global
%! ok = {1, 0, 1, -1};
%! c = TWO; m = ones(4, 2);
%! good = {c, m, [-1 1], 0};
%! wide = repmat((1:60)', 1, 6);   % 60 classes in each of 6 variables
%! cases = {
%!   "mexquendel:undeclaredGlobal", "Falta declarar la variable global qualms",      {no, no, no, no}, 5, {1, 2, 3}
%!   "mexquendel:undeclaredGlobal", "Falta declarar la variable global repo",        {1, no, no, no}, 5, {1, 2, 3}
%!   "mexquendel:undeclaredGlobal", "Falta declarar la variable global meth_search", {1, 0, no, -1}, 5, good
%!   "mexquendel:undeclaredGlobal", "Falta declarar la variable global miss_data",   {1, 0, 1, no}, 5, good
%!   "mexquendel:globalNotRealDouble", "Global variable qualms must be real double",    {"1", 0, 1, -1}, 5, good
%!   "mexquendel:globalNotRealDouble", "Global variable repo must be real double",      {1, int8(0), 1, -1}, 5, good
%!   "mexquendel:globalNotRealDouble", "Global variable meth_search must be real double", {1, 0, true, -1}, 5, good
%!   "mexquendel:globalNotRealDouble", "Global variable miss_data must be real double", {1, 0, 1, 1i}, 5, good
%!   "mexquendel:emptyGlobal", "Global variable qualms is empty",               {[], 0, 1, -1}, 5, good
%!   "mexquendel:emptyGlobal", "Global variable miss_data is empty",            {1, 0, 1, zeros(1, 0)}, 5, good
%!   "mexquendel:wrongInputCount", "Quendel error, if meth_search = 1, 4 inputs",   ok, 5, [good, {1}]
%!   "mexquendel:wrongInputCount", "Quendel error, if meth_search = 1, 4 inputs",   {1, 0, 1.9, -1}, 5, good(1:3)
%!   "mexquendel:wrongInputCount", "Quendel error, if meth_search = 2, 6 inputs",   {1, 0, 2, -1}, 5, good
%!   "mexquendel:wrongInputCount", "Quendel error, if meth_search = 3, 7 inputs",   {1, 0, 3, -1}, 5, [good, {1, 2}]
%!   "mexquendel:wrongInputCount", "Quendel error, 4 inputs at least",              {1, 0, 0, -1}, 5, good(1:3)
%!   "mexquendel:wrongOutputCount", "Quendel error, a 5 outputs",                    ok, 3, good
%!   "mexquendel:wrongOutputCount", "Quendel error, a 5 outputs",                    ok, 0, good
%!   "mexquendel:wrongOutputCount", "Quendel error, a 5 outputs",                    ok, 6, good
%!   "mexquendel:maskNotRealDouble", "MASK must be real double",                      ok, 5, {c, m, int8([-1 1]), 0}
%!   "mexquendel:noInputs", "No inputs selected",                            ok, 5, {c, m, [0 1], 0}
%!   "mexquendel:noInputs", "No inputs selected",                            ok, 5, {c, m, [0 0], 0}
%!   "mexquendel:noInputs", "No inputs selected",                            ok, 5, {c, m, [-0.5 1], 0}
%!   "mexquendel:noOutputs", "No outputs selected",                           ok, 5, {c, m, [-1 -1], 0}
%!   "mexquendel:noOutputs", "No outputs selected",                           ok, 5, {c, m, [-1 0.7], 0}
%!   "mexquendel:maxcompNotRealDouble", "MAXCOMP must be real double",                   ok, 5, {c, m, [-1 1], int32(0)}
%!   "mexquendel:maxcompNotScalar", "Maxcomp must be a scalar",                      ok, 5, {c, m, [-1 1], [0 0]}
%!   "mexquendel:maxcompNotScalar", "Maxcomp must be a scalar",                      ok, 5, {c, m, [-1 1], []}
%!   "mexquendel:negativeMaxcomp", "MAXCOMP cannot be negative",                    ok, 5, {c, m, [-1 1], -1}
%!   "mexquendel:noLevelToSearch", "MAXCOMP must be 0 or more than the number of outputs", ok, 5, {c, m, [-1 1], 1}
%!   "mexquendel:noLevelToSearch", "MAXCOMP must be 0 or more than the number of outputs", ok, 5, {[c c(:, 2)], [m m(:, 1)], [-1 1 1], 2.5}
%!   "mexquendel:classNotRealDouble", "data must be real double",                      ok, 5, {c > 1, m, [-1 1], 0}
%!   "mexquendel:incompatibleMask", "Mask and data must have same number of column", ok, 5, {c, m, [-1 0 1], 0}
%!   "mexquendel:maskTooDeep", "Mask deeper than number of recordings",         ok, 5, {c, m, [0 0; 0 0; 0 0; 0 0; -1 1], 0}
%!   "mexquendel:membershipNotRealDouble", "MEMBERSHIP must be real double",                ok, 5, {c, single(m), [-1 1], 0}
%!   "mexquendel:incompatibleMembership", "System too large",                              ok, 5, {c, m(1:3, :), [-1 1], 0}
%!   "mexquendel:incompatibleMembership", "System too large",                              ok, 5, {c, m(:, 1), [-1 1], 0}
%!   "mexquendel:methodUnavailable", "Encara no funciona. meth=2",                    {1, 0, 2, -1}, 5, [good, {1, 2}]
%!   "mexquendel:methodUnavailable", "Encara no funciona. meth=3",                    {1, 0, 3, -1}, 5, [good, {1, 2, 3}]
%!   "", "(no error)",                                ok, 5, {wide, ones(60, 6), [-1 1 1 1 1 1], 0}
%! };
%! for i = 1:rows(cases)
%!   [expected_id, expected, globals, nout, args] = cases{i, :};
%!   [msg, id] = __plugin_error__("mexquendel", {"qualms", "repo", "meth_search", "miss_data"}, globals, nout, args);
%!   assert(strcmp(msg, expected) && strcmp(id, expected_id), 'case %d: %s <%s> instead of %s <%s>', i, id, msg, expected_id, expected);
%! endfor

%!error <^mexquendel: Quendel error, a 5 outputs$>
%! % The plain form of one fault as Octave reports it, and its identifier.
%! use_globals(1, 0, 1, -1);
%! unwind_protect
%!   [a, b, c] = mexquendel([1 1; 2 2], ones(2), [-1 1], 0);
%! unwind_protect_cleanup
%!   clear -global
%! end_unwind_protect

%!error id=mexquendel:wrongOutputCount
%! use_globals(1, 0, 1, -1);
%! unwind_protect
%!   [a, b, c] = mexquendel([1 1; 2 2], ones(2), [-1 1], 0);
%! unwind_protect_cleanup
%!   clear -global
%! end_unwind_protect

%!test
%! % The caller's globals and folder are back as they were.
%! __saved_globals__(SAVED);
%! cd(ORIGIN);
%! confirm_recursive_rmdir(false, "local");
%! rmdir(WORK, "s");

%!demo
%! % Variable 2 repeats variable 1 one step later; the search finds that
%! % variable 1 one step back explains it. repo = 0: no REPORT.DAT.
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! x = [1 2 2 1 3 1 1 2 3 3 2 1 3 2 1 1]';
%! CLASS = [x, [1; x(1:end-1)]];
%! [mask, H, U, Q, masks] = mexquendel(CLASS, ones(size(CLASS)), [-1 -1; -1 1], 0)
%! bar(Q);
%! xlabel("complexity level (number of inputs)");
%! ylabel("quality of the best mask");
