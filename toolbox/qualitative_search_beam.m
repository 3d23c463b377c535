function varargout = qualitative_search_beam(varargin)
%QUALITATIVE_SEARCH_BEAM  Beam search of the optimal mask, for many candidate inputs.
%
%   [MASK, ENTROPY, REDUCTION, QUALITY, MASKS] = qualitative_search_beam(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, WIDTH)
%   [...] = qualitative_search_beam(CLASS, MEMBERSHIP, MASKCAND, MAXCOMP, WIDTH, EXCHANGE)
%
%   Searches level by level as mexquendel does, but not every mask: level
%   1 evaluates every mask of one candidate input and all outputs, and
%   level k + 1 the masks made by adding one candidate input to one of the
%   WIDTH best masks of level k, each distinct mask once. Its cost grows
%   with WIDTH times the number of candidate inputs, level by level, not
%   with the binomial coefficients of the exhaustive search, so that it
%   reaches searches over hundreds of candidate inputs. WIDTH = 1 is greedy
%   forward selection.
%
%   Each mask is measured by the same formulas, in single precision, as in
%   mexquendel, and each level's best and the best level follow the same tie
%   rules. With WIDTH at least the number of masks of every level (for n
%   candidate inputs, nchoosek(n, floor(n / 2)); Inf always), every mask of
%   every level is evaluated in mexquendel's order, and all five outputs,
%   bit for bit, and REPORT.DAT are those of mexquendel. With a smaller
%   WIDTH the beam can miss a level's best mask, whose quality the
%   exhaustive search would find higher.
%
%   Exchanges (EXCHANGE > 0; none by default) refine each level beyond the
%   beam: after the level's masks, in up to 4 rounds, each of the level's
%   EXCHANGE best masks that has not been exchanged yet gets each of its
%   inputs replaced by each candidate input it lacks, and the masks so made
%   that the level has not evaluated are evaluated after its others. The
%   level's best and the next level's beam are then chosen among all the
%   level's masks. They find a best mask whose inputs are not all among the
%   best of the level before, at the cost of up to 4 * EXCHANGE * k * n
%   masks more at level k of n candidate inputs. At full width every mask
%   is evaluated before any exchange, and the outputs stay mexquendel's.
%
%   Inputs: CLASS, MEMBERSHIP, MASKCAND and MAXCOMP as in mexquendel, and
%     WIDTH  1 x 1   masks kept of each level to grow the next from: 1 or
%                    more, truncated toward zero; from 2^31 - 1 up, and
%                    Inf, every mask.
%     EXCHANGE 1 x 1 (optional, 0 by default) the level's best masks
%                    exchanged per round: a whole number from 0.
%   Outputs: as mexquendel gives them (MASKS and QUALITY hold each level's
%   best mask among those the beam evaluated).
%
%   Globals: those of mexquendel (qualms, repo, meth_search, miss_data,
%   search_threads, search_progress), read and checked as mexquendel reads
%   them; meth_search must be 1. The results and REPORT.DAT are the same
%   for every search_threads. The progress line begins
%   "qualitative_search_beam:". Ctrl-C stops the search as it stops
%   mexquendel, and the memory is reckoned before the search as there: it
%   grows with WIDTH times the number of candidate inputs, and with the
%   data only as one evaluation needs them.
%
%   Report file: with repo = 1 REPORT.DAT gets mexquendel's header, one
%   line per evaluated mask, in the order of evaluation and numbered on
%   across levels, and each level's summary. It differs from mexquendel's
%   only in which masks it lists: at each level those that the beam
%   evaluated (in the same order as mexquendel would list them, then those
%   of each round of exchanges, in the same order among themselves), so
%   that the numbers of a level's masks, and of its best mask in the
%   summary, count the beam's masks alone.
%
%   Errors and warnings: mexquendel's, under qualitative_search_beam:<reason>
%   with mexquendel's messages (for example
%   qualitative_search_beam:noInputs, "No inputs selected"), and
%     qualitative_search_beam:notLevelSearch     meth_search is not 1
%     qualitative_search_beam:wrongInputCount    not 5 or 6 inputs
%     qualitative_search_beam:widthNotRealDouble WIDTH is not a real double
%     qualitative_search_beam:widthNotScalar     WIDTH is not 1 x 1
%     qualitative_search_beam:badWidth           WIDTH is below 1 or NaN
%     qualitative_search_beam:exchangeNotRealDouble  EXCHANGE is not a real double
%     qualitative_search_beam:exchangeNotScalar      EXCHANGE is not 1 x 1
%     qualitative_search_beam:badExchange        EXCHANGE is not a whole number from 0
%
%   Example: 40 candidate inputs, of which inputs 7 and 23 explain the output.
%     global qualms repo meth_search miss_data
%     qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%     x = randi(3, 500, 40);
%     y = x(:, 7) + x(:, 23);
%     CLASS = [x, y];
%     [mask, H, U, Q, masks] = qualitative_search_beam(CLASS, ones(size(CLASS)), [-ones(1, 40), 1], 4, 8);
%     find(mask(1:40))   % 7 23: both found at level 2
%
%   See also MEXQUENDEL, QUALITATIVE_FIT.

error('qualitative_search_beam:notBuilt', ...
      'The MEX file qualitative_search_beam is not built: run build_mex in the toolbox folder, or build with CMake.');

% Host-level tests: mexquendel's outputs and REPORT.DAT at full width on
% random cases, the beam on planted data, every thread count alike, and the
% faults.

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
%!function use_globals(qualms_value, repo_value, miss)
%!  clear -global
%!  global qualms repo meth_search miss_data
%!  qualms = qualms_value;
%!  repo = repo_value;
%!  meth_search = 1;
%!  miss_data = miss;
%!endfunction

%!function out = outputs(plugin, varargin)
%!  out = cell(1, 5);
%!  [out{:}] = feval(plugin, varargin{:});
%!endfunction

%!function text = take_report()
%!  text = "";
%!  if (exist("REPORT.DAT", "file"))
%!    text = fileread("REPORT.DAT");
%!    delete("REPORT.DAT");
%!  endif
%!endfunction

%!shared SAVED, ORIGIN, WORK
%! SAVED = __saved_globals__();
%! ORIGIN = pwd();
%! WORK = tempname();
%! mkdir(WORK);
%! cd(WORK);

%!test
%! % Full width: mexquendel's five outputs, bit for bit, and REPORT.DAT, on
%! % random cases with missing data, both qualities and any thread count.
%! rand("seed", 26);
%! for c = 1:30
%!   n = randi(3) + 1;  depth = randi(3);  rows = depth + randi(40);
%!   classes = floor(rand(rows, n) * (randi(4) + 1));
%!   classes(rand(rows, n) < 0.08) = 9;
%!   memberships = 0.5 + rand(rows, n) / 2;
%!   mask = -(rand(depth, n) < 0.7);
%!   mask(end, randi(n)) = 1;
%!   if (! any(mask(:) < 0))
%!     mask(1) = -1;
%!   endif
%!   use_globals(randi(2) - 1, 1, 9 * (rand() < 0.5));
%!   global search_threads
%!   search_threads = randi(4);
%!   maxcomp = randi(sum(mask(:) < 0) + 1) * (rand() < 0.7);
%!   if (maxcomp == 1)
%!     maxcomp = 0;
%!   endif
%!   take_report();
%!   expected = outputs("mexquendel", classes, memberships, mask, maxcomp);
%!   expected_report = take_report();
%!   inputs = sum(mask(:) < 0);
%!   for width = [nchoosek(inputs, floor(inputs / 2)), Inf]
%!     exchange = {};
%!     if (width == Inf)  % exchanges come after every mask of the level: none
%!       exchange = {2};
%!     endif
%!     got = outputs("qualitative_search_beam", classes, memberships, mask, maxcomp, width, exchange{:});
%!     assert(cellfun(@(a, b) isequal(typecast(a(:), "uint64"), typecast(b(:), "uint64")), got, expected));
%!     assert(cellfun(@size, got, "UniformOutput", false), cellfun(@size, expected, "UniformOutput", false));
%!     assert(take_report(), expected_report);
%!   endfor
%! endfor
%! clear -global

%!test
%! % Planted: the output is the sum of candidate inputs 3 and 11 of 16;
%! % the greedy beam finds both, and its level 2 quality is mexquendel's.
%! rand("seed", 5);
%! x = floor(rand(400, 16) * 3);
%! y = x(:, 3) + x(:, 11);
%! classes = [x, y];
%! use_globals(1, 0, -1);
%! [~, ~, ~, exhaustive, ~] = mexquendel(classes, ones(size(classes)), [-ones(1, 16), 1], 3);
%! [mask, ~, ~, quality, ~] = qualitative_search_beam(classes, ones(size(classes)), [-ones(1, 16), 1], 3, 1);
%! assert(find(mask(1:16)), [3 11]);
%! assert(quality(2), exhaustive(2));
%! clear -global

%!test
%! % Exchanges: the beam's masks are evaluated first, in the same order, so
%! % that each level's best is at least the beam's; the report lists them
%! % first, then the exchanges.
%! % The output follows inputs 2, 5 and 8 in 60 % of the rows; the greedy
%! % beam misses level 3's best, an exchange finds it.
%! rand("seed", 5);
%! x = floor(rand(200, 10) * 3);
%! y = floor(rand(200, 1) * 3);
%! k = rand(200, 1) < 0.6;
%! y(k) = mod(x(k, 2) + x(k, 5) .* x(k, 8), 3);
%! classes = [x, y];
%! use_globals(1, 1, -1);
%! take_report();
%! [~, ~, ~, plain, ~] = qualitative_search_beam(classes, ones(size(classes)), [-ones(1, 10), 1], 5, 1);
%! plain_report = strsplit(take_report(), "\n");
%! [~, ~, ~, exchanged, ~] = qualitative_search_beam(classes, ones(size(classes)), [-ones(1, 10), 1], 5, 1, 1);
%! exchanged_report = strsplit(take_report(), "\n");
%! assert(all(exchanged >= plain));
%! assert(any(exchanged > plain));
%! assert(numel(exchanged_report) > numel(plain_report));
%! % Level 1 has no exchanges: its lines are the same.
%! level_1 = find(! cellfun(@isempty, strfind(plain_report, "BEST MASK")), 1);
%! assert(! isempty(level_1));
%! assert(exchanged_report(1:level_1), plain_report(1:level_1));
%! clear -global

%!test
%! % Every thread count gives the same outputs and report.
%! rand("seed", 8);
%! x = floor(rand(3000, 12) * 4);
%! classes = [x, mod(x(:, 2) + x(:, 5) + x(:, 9), 4)];
%! use_globals(0, 1, -1);
%! global search_threads
%! search_threads = 1;
%! take_report();
%! one = outputs("qualitative_search_beam", classes, ones(size(classes)), [-ones(1, 12), 1], 5, 4);
%! one_report = take_report();
%! for threads = [2, 3, 0]
%!   search_threads = threads;
%!   assert(outputs("qualitative_search_beam", classes, ones(size(classes)), [-ones(1, 12), 1], 5, 4), one);
%!   assert(take_report(), one_report);
%! endfor
%! clear -global

%!test
%! ok = {1, 0, 1, -1};
%! c = [1 1; 1 1; 2 1; 2 2]; m = ones(4, 2);
%! good = {c, m, [-1 1], 0, 2};
%! cases = {
%!   "qualitative_search_beam:undeclaredGlobal", "Falta declarar la variable global qualms", {{}, {}, {}, {}}, 5, good
%!   "qualitative_search_beam:notLevelSearch", "The beam search needs the level search: meth_search = 1", {1, 0, 2, -1}, 5, good
%!   "qualitative_search_beam:notLevelSearch", "The beam search needs the level search: meth_search = 1", {1, 0, 0, -1}, 5, good
%!   "qualitative_search_beam:wrongInputCount", "qualitative_search_beam needs 5 or 6 inputs: CLASS, MEMBERSHIP, MASK, MAXCOMP, WIDTH, EXCHANGE", ok, 5, good(1:4)
%!   "qualitative_search_beam:wrongInputCount", "qualitative_search_beam needs 5 or 6 inputs: CLASS, MEMBERSHIP, MASK, MAXCOMP, WIDTH, EXCHANGE", ok, 5, [good, {1, 1}]
%!   "qualitative_search_beam:exchangeNotRealDouble", "EXCHANGE must be real double", ok, 5, [good, {int8(1)}]
%!   "qualitative_search_beam:exchangeNotScalar", "EXCHANGE must be a scalar", ok, 5, [good, {[1 1]}]
%!   "qualitative_search_beam:badExchange", "EXCHANGE must be a whole number from 0 to 2^31 - 2", ok, 5, [good, {-1}]
%!   "qualitative_search_beam:badExchange", "EXCHANGE must be a whole number from 0 to 2^31 - 2", ok, 5, [good, {1.5}]
%!   "qualitative_search_beam:wrongOutputCount", "Quendel error, a 5 outputs", ok, 4, good
%!   "qualitative_search_beam:noOutputs", "No outputs selected", ok, 5, {c, m, [-1 -1], 0, 2}
%!   "qualitative_search_beam:maskTooDeep", "Mask deeper than number of recordings", ok, 5, {c, m, [zeros(4, 2); -1 1], 0, 2}
%!   "qualitative_search_beam:widthNotRealDouble", "WIDTH must be real double", ok, 5, {c, m, [-1 1], 0, int8(2)}
%!   "qualitative_search_beam:widthNotScalar", "WIDTH must be a scalar", ok, 5, {c, m, [-1 1], 0, [2 2]}
%!   "qualitative_search_beam:badWidth", "WIDTH must be 1 or more, or Inf", ok, 5, {c, m, [-1 1], 0, 0}
%!   "qualitative_search_beam:badWidth", "WIDTH must be 1 or more, or Inf", ok, 5, {c, m, [-1 1], 0, NaN}
%!   "", "(no error)", ok, 5, {c, m, [-1 1], 0, 1}
%!   "", "(no error)", ok, 5, {c, m, [-1 1], 0, 1, 0}
%! };
%! for i = 1:rows(cases)
%!   [msg, id] = __plugin_error__("qualitative_search_beam", {"qualms", "repo", "meth_search", "miss_data"}, ...
%!                                cases{i, 3}, cases{i, 4}, cases{i, 5});
%!   assert({id, msg}, cases(i, 1:2));
%! endfor

%!test
%! % The last test: the caller's folder and globals back.
%! cd(ORIGIN);
%! confirm_recursive_rmdir(false, "local");
%! rmdir(WORK, "s");
%! __saved_globals__(SAVED);

%!demo
%! % Greedy and beam searches over 30 candidate inputs; the output is the
%! % sum of inputs 4, 9 and 17, and both find all three at level 3.
%! global qualms repo meth_search miss_data
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1;
%! x = randi(3, 2000, 30);
%! CLASS = [x, x(:, 4) + x(:, 9) + x(:, 17)];
%! for width = [1 8]
%!   [mask, H, U, Q, masks] = qualitative_search_beam(CLASS, ones(size(CLASS)), [-ones(1, 30), 1], 4, width);
%!   printf("width %d: inputs %s, quality by level %s\n", width, mat2str(find(mask(1:30))), mat2str(Q', 4));
%! endfor
