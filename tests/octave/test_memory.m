% Many calls of each plug-in, successful and failing, leave the memory of
% the Octave process where it was; a failing call changes no output and no
% global. Each call works on data of a few hundred kB, so a call that kept
% its work memory would grow the process by tens of MB.

%!function kb = resident_kb()
%!  status = fileread("/proc/self/status");
%!  kb = str2double(regexp(status, 'VmRSS:\s*(\d+)', 'tokens', 'once'){1});
%!endfunction

%!function growth = growth_kb(call, count)
%!  % Growth of the resident memory over `count` calls, after a warm-up.
%!  for i = 1:10
%!    call();
%!  endfor
%!  before = resident_kb();
%!  for i = 1:count
%!    call();
%!  endfor
%!  growth = resident_kb() - before;
%!endfunction

%!function msg = failure(call)
%!  msg = "(no error)";
%!  try
%!    call();
%!  catch err
%!    msg = err.message;
%!  end_try_catch
%!endfunction

%!function values = global_values()
%!  names = {"qualms", "repo", "meth_search", "miss_data", "memb_shape", "valida_dat"};
%!  values = cell(size(names));
%!  for i = 1:numel(names)
%!    eval(sprintf("global %s; values{i} = %s;", names{i}, names{i}));
%!  endfor
%!endfunction

% Calls with the outputs that each plug-in requires.
%!function [a, b, c, d, e] = quendel(varargin)
%!  [a, b, c, d, e] = mexquendel(varargin{:});
%!endfunction

%!function [a, b, c] = model(varargin)
%!  [a, b, c] = brastow(varargin{:});
%!endfunction

%!function values = regen(varargin)
%!  values = regenerate(varargin{:});
%!endfunction

%!shared CLASS, MEMB, SIDE, LIMIT_KB
%! rows = 20000;
%! CLASS = [mod((1:rows)', 3) + 1, mod(floor((1:rows)' / 7), 4) + 1];
%! MEMB = reshape(0.5 + mod((1:2 * rows)', 11) / 20, rows, 2);
%! SIDE = mod(CLASS, 3) - 1;
%! LIMIT_KB = 20000;
%! clear -global
%! global qualms repo meth_search miss_data memb_shape valida_dat
%! qualms = 1; repo = 0; meth_search = 1; miss_data = -1; memb_shape = 0; valida_dat = 1;

%!test
%! % Successful calls.
%! from = 1:4;
%! to = [0 1 2 3; 1 2 3 4];
%! class = CLASS(:);
%! membership = MEMB(:);
%! side = SIDE(:);
%! assert(growth_kb(@() quendel(CLASS, MEMB, [-1 -1; -1 1], 0), 200) < LIMIT_KB);
%! assert(growth_kb(@() model(CLASS, MEMB, SIDE, [-1 0; -2 1]), 200) < LIMIT_KB);
%! assert(growth_kb(@() regen(class, membership, side, from, to), 200) < LIMIT_KB);

%!test
%! % Calls that fail late, after their work memory has been obtained.
%! global meth_search
%! from = 1:4;
%! to = [0 1 2 3; 1 2 3 4];
%! bad_class = CLASS(:);
%! bad_class(end) = 9;             % the last sample's class is not in FROM
%! bad_side = SIDE;
%! bad_side(end) = 2;              % checked once the mask is analysed
%! calls = {@() quendel(CLASS, MEMB, [-1 -1; -1 1], 0, 1, 2), "mexquendel: Encara no funciona. meth=2"
%!          @() model(CLASS, MEMB, bad_side, [-1 0; -2 1]), "brastow: ERROR: The SIDE matrix has invalid values."
%!          @() regen(bad_class, MEMB(:), SIDE(:), from, to), "regenerate: ERROR: The class matrix has invalid values."};
%! meth_search = 2;                % mexquendel then ends after its search set-up
%! unwind_protect
%!   before = global_values();
%!   for i = 1:rows(calls)
%!     assert(failure(calls{i, 1}), calls{i, 2});
%!     assert(growth_kb(@() failure(calls{i, 1}), 200) < LIMIT_KB);
%!   endfor
%!   assert(global_values(), before);
%! unwind_protect_cleanup
%!   meth_search = 1;
%! end_unwind_protect

%!test
%! % A failing call assigns no output.
%! [a, b, c] = deal("unchanged");
%! try
%!   [a, b, c] = brastow(CLASS, MEMB, SIDE, [-1 0; -1 1]);
%! end_try_catch
%! try
%!   a = regenerate(CLASS(:, 1), MEMB(:, 1), SIDE(:, 1), [1 2], [0 1; 1 2]);
%! end_try_catch
%! assert({a, b, c}, {"unchanged", "unchanged", "unchanged"});
%! clear -global
