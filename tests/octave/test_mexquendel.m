% Host-level tests of mexquendel: searches whose results are worked out by
% hand, missing data, the report file REPORT.DAT, and every fault message in
% the order of the checks.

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

%!shared DELAY, TWO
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

%!warning <^Cannot open REPORT.DAT; no report is written$>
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
%! no = {};  % an undeclared global
%! ok = {1, 0, 1, -1};
%! c = TWO; m = ones(4, 2);
%! good = {c, m, [-1 1], 0};
%! wide = repmat((1:60)', 1, 6);   % 60 classes in each of 6 variables
%! cases = {
%!   "Falta declarar la variable global qualms",      {no, no, no, no}, 5, {1, 2, 3}
%!   "Falta declarar la variable global repo",        {1, no, no, no}, 5, {1, 2, 3}
%!   "Falta declarar la variable global meth_search", {1, 0, no, -1}, 5, good
%!   "Falta declarar la variable global miss_data",   {1, 0, 1, no}, 5, good
%!   "Global variable qualms must be real double",    {"1", 0, 1, -1}, 5, good
%!   "Global variable repo must be real double",      {1, int8(0), 1, -1}, 5, good
%!   "Global variable meth_search must be real double", {1, 0, true, -1}, 5, good
%!   "Global variable miss_data must be real double", {1, 0, 1, 1i}, 5, good
%!   "Global variable qualms is empty",               {[], 0, 1, -1}, 5, good
%!   "Global variable miss_data is empty",            {1, 0, 1, zeros(1, 0)}, 5, good
%!   "Quendel error, if meth_search = 1, 4 inputs",   ok, 5, [good, {1}]
%!   "Quendel error, if meth_search = 1, 4 inputs",   {1, 0, 1.9, -1}, 5, good(1:3)
%!   "Quendel error, if meth_search = 2, 6 inputs",   {1, 0, 2, -1}, 5, good
%!   "Quendel error, if meth_search = 3, 7 inputs",   {1, 0, 3, -1}, 5, [good, {1, 2}]
%!   "Quendel error, 4 inputs at least",              {1, 0, 0, -1}, 5, good(1:3)
%!   "Quendel error, a 5 outputs",                    ok, 3, good
%!   "Quendel error, a 5 outputs",                    ok, 0, good
%!   "Quendel error, a 5 outputs",                    ok, 6, good
%!   "MASK must be real double",                      ok, 5, {c, m, int8([-1 1]), 0}
%!   "No inputs selected",                            ok, 5, {c, m, [0 1], 0}
%!   "No inputs selected",                            ok, 5, {c, m, [0 0], 0}
%!   "No inputs selected",                            ok, 5, {c, m, [-0.5 1], 0}
%!   "No outputs selected",                           ok, 5, {c, m, [-1 -1], 0}
%!   "No outputs selected",                           ok, 5, {c, m, [-1 0.7], 0}
%!   "MAXCOMP must be real double",                   ok, 5, {c, m, [-1 1], int32(0)}
%!   "Maxcomp must be a scalar",                      ok, 5, {c, m, [-1 1], [0 0]}
%!   "Maxcomp must be a scalar",                      ok, 5, {c, m, [-1 1], []}
%!   "MAXCOMP cannot be negative",                    ok, 5, {c, m, [-1 1], -1}
%!   "MAXCOMP must be 0 or more than the number of outputs", ok, 5, {c, m, [-1 1], 1}
%!   "MAXCOMP must be 0 or more than the number of outputs", ok, 5, {[c c(:, 2)], [m m(:, 1)], [-1 1 1], 2.5}
%!   "data must be real double",                      ok, 5, {c > 1, m, [-1 1], 0}
%!   "Mask and data must have same number of column", ok, 5, {c, m, [-1 0 1], 0}
%!   "Mask deeper than number of recordings",         ok, 5, {c, m, [0 0; 0 0; 0 0; 0 0; -1 1], 0}
%!   "MEMBERSHIP must be real double",                ok, 5, {c, single(m), [-1 1], 0}
%!   "System too large",                              ok, 5, {c, m(1:3, :), [-1 1], 0}
%!   "System too large",                              ok, 5, {c, m(:, 1), [-1 1], 0}
%!   "Encara no funciona. meth=2",                    {1, 0, 2, -1}, 5, [good, {1, 2}]
%!   "Encara no funciona. meth=3",                    {1, 0, 3, -1}, 5, [good, {1, 2, 3}]
%!   "Behavior matrix too large; lower MAXCOMP or use fewer classes", ok, 5, {wide, ones(60, 6), [-1 1 1 1 1 1], 0}
%! };
%! for i = 1:rows(cases)
%!   [expected, globals, nout, args] = cases{i, :};
%!   msg = plugin_error("mexquendel", {"qualms", "repo", "meth_search", "miss_data"}, globals, nout, args);
%!   assert(strcmp(msg, expected), 'case %d: <%s> instead of <%s>', i, msg, expected);
%! endfor

%!error <^mexquendel: Quendel error, a 5 outputs$>
%! % The plain form of one fault as Octave reports it.
%! use_globals(1, 0, 1, -1);
%! unwind_protect
%!   [a, b, c] = mexquendel([1 1; 2 2], ones(2), [-1 1], 0);
%! unwind_protect_cleanup
%!   clear -global
%! end_unwind_protect
